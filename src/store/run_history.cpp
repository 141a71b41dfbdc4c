/*
 * Records macro runs in the run_history table and reads them back as history entries and summary
 * statistics. insert_run_entry adds a run as "running". finish_run_entry later completes it,
 * computing the duration from the stored start time and storing the final status and not-played
 * counts. Rows still running are left out of every query and of delete_finished_runs. Times come
 * from the injected WallClock as UTC text, and each operation opens its own connection and turns
 * sqlite errors into prefixed messages.
 */
#include "store/run_history.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "store/database.h"
#include "store/sqlite/transaction.h"
#include "store/utc_timestamp.h"

namespace pelliquart {
namespace {

std::string prefixed(std::string_view prefix, const sqlite::Error& error) {
    std::string text(prefix);
    text += error.message;
    return text;
}

// Casts the clock's time point to nanosecond precision for UtcNanoseconds.
UtcNanoseconds now_from(const WallClock& clock) {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(clock());
}

// COALESCE makes NULL not-played counts read as zero. The column order matches the indexes
// read_run_history_row uses, rows come newest first by start-time text, and ?1 is the caller's
// limit.
constexpr std::string_view kHistorySql =
    "SELECT id, started_at, ended_at, duration_seconds, macro_count, status, error_message,\n"
    "                 COALESCE(clicks_not_played, 0), COALESCE(drags_not_played, 0),\n"
    "                 COALESCE(keys_not_played, 0), COALESCE(scrolls_not_played, 0)\n"
    "                 FROM run_history\n"
    "                 WHERE status != 'running'\n"
    "                 ORDER BY started_at DESC\n"
    "                 LIMIT ?1";

// The store only ever writes counts it was given as unsigned 32-bit numbers; a file edited by hand reads as
// the nearest such count rather than wrapping round.
std::uint32_t clamped_count(std::int64_t stored) {
    // E.g. -5 reads as 0, and 5,000,000,000 reads as 4,294,967,295.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(stored, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Reads the columns in kHistorySql's order; a failure on any column returns that error instead of
// a partly filled entry.
std::expected<RunHistoryEntry, sqlite::Error> read_run_history_row(const sqlite::Statement& row) {
    RunHistoryEntry entry;
    auto id = row.column_text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    entry.id = std::move(*id);
    auto started = row.column_text(1);
    if (!started) return std::unexpected(std::move(started.error()));
    entry.started_at = std::move(*started);
    auto ended = row.column_optional_text(2);
    if (!ended) return std::unexpected(std::move(ended.error()));
    entry.ended_at = std::move(*ended);
    auto duration = row.column_optional_int64(3);
    if (!duration) return std::unexpected(std::move(duration.error()));
    entry.duration_seconds = *duration;
    auto count = row.column_int32(4);
    if (!count) return std::unexpected(std::move(count.error()));
    entry.macro_count = *count;
    auto status = row.column_text(5);
    if (!status) return std::unexpected(std::move(status.error()));
    entry.status = std::move(*status);
    auto message = row.column_optional_text(6);
    if (!message) return std::unexpected(std::move(message.error()));
    entry.error_message = std::move(*message);
    // Pointers to members let one loop fill the four counts from columns 7 to 10 in the order
    // clicks, drags, keys, scrolls, the same order as the SELECT.
    std::uint32_t NotPlayedCounts::*const kinds[] = {&NotPlayedCounts::clicks, &NotPlayedCounts::drags,
                                                     &NotPlayedCounts::keys, &NotPlayedCounts::scrolls};
    for (int index = 0; index < 4; ++index) {
        auto count = row.column_int64(7 + index);
        if (!count) return std::unexpected(std::move(count.error()));
        entry.not_played.*kinds[index] = clamped_count(*count);
    }
    return entry;
}

// Column 0 of the single row of a statement without parameters.
std::expected<std::int64_t, sqlite::Error> single_count(sqlite::Connection& connection, std::string_view sql,
                                                        const std::optional<std::string>& parameter = {}) {
    // A given parameter is bound as ?1; the result is column 0 of the row step_to_row reaches.
    auto statement = connection.prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (parameter) {
        if (auto bound = statement->bind_text(1, *parameter); !bound)
            return std::unexpected(std::move(bound.error()));
    }
    if (auto row = sqlite::step_to_row(*statement); !row) return std::unexpected(std::move(row.error()));
    return statement->column_int64(0);
}

}  // namespace

// Accepts exactly 36 characters, each an ASCII letter, digit or hyphen, in any case. Hyphen
// positions are not checked.
bool is_valid_run_id(std::string_view id) {
    if (id.size() != 36) return false;
    for (const char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-') return false;
    }
    return true;
}

// The three statuses that end a run; "running" is not among them.
bool is_finished_run_status(std::string_view status) {
    return status == "completed" || status == "stopped" || status == "error";
}

std::expected<void, std::string> insert_run_entry(const EnvironmentLookup& environment, std::string_view id,
                                                  std::int32_t macro_count, const WallClock& clock) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // Read from the clock once and stored as started_at; finish_run_entry later parses this text
    // back to compute the duration.
    const std::string started_at = format_utc_timestamp(now_from(clock));
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to create run entry: ", error));
    };
    auto insert = connection->prepare(
        "INSERT INTO run_history (id, started_at, macro_count, status) VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return failed(insert.error());
    // One expected is reused for each bind and for the execute; the first failure returns.
    std::expected<void, sqlite::Error> step;
    if (step = insert->bind_text(1, id); !step) return failed(step.error());
    if (step = insert->bind_text(2, started_at); !step) return failed(step.error());
    // macro_count is widened to a 64-bit bind.
    if (step = insert->bind_int64(3, macro_count); !step) return failed(step.error());
    if (step = insert->bind_text(4, "running"); !step) return failed(step.error());
    if (step = insert->execute(); !step) return failed(step.error());
    return {};
}

// The end time comes from one clock read before the transaction, and the duration from a second
// read after the lookup, so the two can differ slightly.
std::expected<void, std::string> finish_run_entry(const EnvironmentLookup& environment, std::string_view id,
                                                  std::string_view status,
                                                  const std::optional<std::string>& error_message,
                                                  const NotPlayedCounts& not_played, const WallClock& clock,
                                                  const StoreLog& log) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    const std::string ended_at = format_utc_timestamp(now_from(clock));

    // IMMEDIATE: no other writer between finding the entry and updating it, so a clear or reset in between
    // cannot turn the update into a silent no-op.
    auto transaction = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Immediate);
    if (!transaction) return std::unexpected(prefixed("Failed to find run entry: ", transaction.error()));

    const auto not_found = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to find run entry: ", error));
    };
    auto query = connection->prepare("SELECT started_at FROM run_history WHERE id = ?1");
    if (!query) return not_found(query.error());
    if (auto bound = query->bind_text(1, id); !bound) return not_found(bound.error());
    if (auto row = sqlite::step_to_row(*query); !row) return not_found(row.error());
    auto started_text = query->column_text(0);
    if (!started_text) return not_found(started_text.error());

    // Parses the text insert_run_entry stored; a value that does not parse stops the update before
    // anything is written.
    auto started = parse_rfc3339(*started_text);
    if (!started) return std::unexpected("Failed to parse started_at: " + started.error());
    // Whole seconds, truncated toward zero: a start 1.9 s before now gives 1.
    std::int64_t duration =
        std::chrono::duration_cast<std::chrono::seconds>(now_from(clock) - *started).count();
    // A start later than the clock, as after the clock is set back, would give a negative
    // duration; it is logged with the run id and stored as 0.
    if (duration < 0) {
        store_log(log, StoreLogLevel::Warn,
                  fmt::format("⚠️ Negative duration detected (clock skew?): {} seconds for run {}",
                              duration, id));
        duration = 0;
    }

    const auto update_failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to complete run entry: ", error));
    };
    auto update = connection->prepare(
        "UPDATE run_history SET ended_at = ?1, duration_seconds = ?2, status = ?3, error_message = ?4, "
        "clicks_not_played = ?5, drags_not_played = ?6, keys_not_played = ?7, scrolls_not_played = ?8 "
        "WHERE id = ?9");
    if (!update) return update_failed(update.error());
    std::expected<void, sqlite::Error> step;
    if (step = update->bind_text(1, ended_at); !step) return update_failed(step.error());
    if (step = update->bind_int64(2, duration); !step) return update_failed(step.error());
    if (step = update->bind_text(3, status); !step) return update_failed(step.error());
    // The optional message goes through bind_optional_text; the four unsigned counts widen to
    // 64-bit binds.
    if (step = update->bind_optional_text(4, error_message); !step) return update_failed(step.error());
    if (step = update->bind_int64(5, not_played.clicks); !step) return update_failed(step.error());
    if (step = update->bind_int64(6, not_played.drags); !step) return update_failed(step.error());
    if (step = update->bind_int64(7, not_played.keys); !step) return update_failed(step.error());
    if (step = update->bind_int64(8, not_played.scrolls); !step) return update_failed(step.error());
    if (step = update->bind_text(9, id); !step) return update_failed(step.error());
    if (step = update->execute(); !step) return update_failed(step.error());
    // Committing only after the update keeps the lookup and the update in one transaction.
    if (auto committed = transaction->commit(); !committed) return update_failed(committed.error());
    return {};
}

// Collects rows until Done. An error on the first step is reported as a query failure and later
// ones as collecting failures; any failure discards the rows already read.
std::expected<std::vector<RunHistoryEntry>, std::string> query_run_history(
    const EnvironmentLookup& environment, std::int32_t limit) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto statement = connection->prepare(kHistorySql);
    if (!statement)
        return std::unexpected(prefixed("Failed to prepare run history query: ", statement.error()));
    // The limit is bound as is; SQLite treats a negative LIMIT as no limit.
    if (auto bound = statement->bind_int64(1, limit); !bound)
        return std::unexpected(prefixed("Failed to query run history: ", bound.error()));
    std::vector<RunHistoryEntry> entries;
    for (bool first = true;; first = false) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(prefixed(
                first ? "Failed to query run history: " : "Failed to collect run history: ", step.error()));
        }
        if (*step == sqlite::StepResult::Done) return entries;
        auto entry = read_run_history_row(*statement);
        if (!entry) return std::unexpected(prefixed("Failed to collect run history: ", entry.error()));
        entries.push_back(std::move(*entry));
    }
}

std::expected<RunStats, std::string> query_run_stats(const EnvironmentLookup& environment,
                                                     const WallClock& clock) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    RunStats stats;
    // Four counts, each from its own query on the same connection; running rows are excluded from
    // both totals.
    auto total = single_count(*connection, "SELECT COUNT(*) FROM run_history WHERE status != 'running'");
    if (!total) return std::unexpected(prefixed("Failed to count total runs: ", total.error()));
    stats.total_runs = *total;
    // DATE() of the stored text applies its offset, so both sides are UTC dates.
    auto today = single_count(
        *connection,
        "SELECT COUNT(*) FROM run_history WHERE status != 'running' AND DATE(started_at) = DATE(?1)",
        format_utc_timestamp(now_from(clock)));
    if (!today) return std::unexpected(prefixed("Failed to count runs today: ", today.error()));
    stats.runs_today = *today;
    // Successful means completed with all four not-played counts zero or NULL, on today's UTC
    // date; the clock is read again for this query.
    auto successful =
        single_count(*connection,
                     "SELECT COUNT(*) FROM run_history WHERE status = 'completed' AND "
                     "COALESCE(clicks_not_played, 0) = 0 AND COALESCE(drags_not_played, 0) = 0 "
                     "AND COALESCE(keys_not_played, 0) = 0 AND COALESCE(scrolls_not_played, 0) = 0 "
                     "AND DATE(started_at) = DATE(?1)",
                     format_utc_timestamp(now_from(clock)));
    if (!successful)
        return std::unexpected(prefixed("Failed to count successful runs today: ", successful.error()));
    stats.successful_runs_today = *successful;
    auto seconds = single_count(
        *connection, "SELECT COALESCE(SUM(duration_seconds), 0) FROM run_history WHERE status = 'completed'");
    if (!seconds) return std::unexpected(prefixed("Failed to calculate time saved: ", seconds.error()));
    // Integer division truncates, so 119 seconds count as 1 minute. The sum covers completed runs
    // of all days, not only today.
    stats.time_saved_minutes = *seconds / 60;
    return stats;
}

// Removes all finished rows in one statement; rows still running stay so finish_run_entry can
// still find them.
std::expected<void, std::string> delete_finished_runs(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    if (auto deleted = connection->execute_batch("DELETE FROM run_history WHERE status != 'running'");
        !deleted) {
        return std::unexpected(prefixed("Failed to clear run history: ", deleted.error()));
    }
    return {};
}

}  // namespace pelliquart
