/*
 * Reads, saves, deletes and checks the rows of `scheduled_runs`. Each store call opens its own
 * connection through `open_database`, so nothing is shared between calls and the connection closes
 * when the function returns. Failures come back as text that starts with a fixed prefix and ends
 * with SQLite's message, joined by `prefixed`. `read_scheduled_run_row` reads the nine columns by
 * position, so the SELECT in `query_scheduled_runs` must keep that column order.
 * `upsert_scheduled_run` writes the macro list as JSON text, and the reader parses that text back
 * into a list.
 */
#include "store/scheduled_runs.h"

#include "model/json_read.h"
#include "model/json_write.h"
#include "model/text_limits.h"
#include "store/database.h"

namespace pelliquart {
namespace {

// Copies the prefix and appends the SQLite message, so each caller's text reads as its own prefix
// followed by SQLite's words.
std::string prefixed(std::string_view prefix, const sqlite::Error& error) {
    std::string text(prefix);
    text += error.message;
    return text;
}

}  // namespace

// Lengths are counted in code points rather than bytes, so a title of 100 two-byte characters
// still passes. The function returns at the first failing check, so a record that fails several
// checks reports only the earliest one in this order.
std::optional<std::string> check_scheduled_run(const ScheduledRunRecord& record) {
    if (auto message = check_max_length(count_code_points(record.title), 100, "Title")) return message;
    if (auto message = check_max_length(count_code_points(record.start_time), 5, "Start time"))
        return message;
    // An empty macro list is checked last, after both length checks have passed.
    if (record.macro_ids.empty()) return std::string("At least one macro must be selected");
    return std::nullopt;
}

std::expected<std::vector<ScheduledRunRecord>, std::string> query_scheduled_runs(
    const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto statement = connection->prepare(
        "SELECT id, title, macro_ids, start_time, recurrence, date, enabled, created_at, updated_at FROM "
        "scheduled_runs ORDER BY start_time ASC");
    if (!statement) return std::unexpected(prefixed("Failed to prepare statement: ", statement.error()));
    std::vector<ScheduledRunRecord> records;
    // `first` is true only on the first step. An error there is reported as a query failure, and
    // an error after at least one row is reported as a collection failure.
    for (bool first = true;; first = false) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(
                prefixed(first ? "Failed to query scheduled runs: " : "Failed to collect scheduled runs: ",
                         step.error()));
        }
        // Done ends the loop, so an empty table gives an empty vector, not an error.
        if (*step == sqlite::StepResult::Done) return records;
        // Reads the columns while the statement still sits on this row.
        auto record = read_scheduled_run_row(*statement);
        if (!record) return std::unexpected(prefixed("Failed to collect scheduled runs: ", record.error()));
        records.push_back(std::move(*record));
    }
}

std::expected<ScheduledRunRecord, std::string> upsert_scheduled_run(const EnvironmentLookup& environment,
                                                                    ScheduledRunRecord record) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // Writing a list of texts cannot fail.
    const std::string macro_ids = write_json_text(record.macro_ids);
    // Shared by every prepare, bind and execute below, so each of them fails with the same prefix.
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to save scheduled run: ", error));
    };
    // INSERT OR REPLACE replaces the row with the same id as a whole. `created_at` and every other
    // column therefore take the caller's values, not the stored ones.
    auto insert = connection->prepare(
        "INSERT OR REPLACE INTO scheduled_runs (id, title, macro_ids, start_time, recurrence, date, enabled, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!insert) return failed(insert.error());
    // One result is reused for each bind; the first bind that fails returns at once, and later
    // parameters stay unbound.
    std::expected<void, sqlite::Error> step;
    if (step = insert->bind_text(1, record.id); !step) return failed(step.error());
    if (step = insert->bind_text(2, record.title); !step) return failed(step.error());
    if (step = insert->bind_text(3, macro_ids); !step) return failed(step.error());
    if (step = insert->bind_text(4, record.start_time); !step) return failed(step.error());
    if (step = insert->bind_text(5, record.recurrence); !step) return failed(step.error());
    // An absent date is stored as SQL NULL.
    if (step = insert->bind_optional_text(6, record.date); !step) return failed(step.error());
    // Stored as 0 or 1; the reader treats any nonzero value as enabled.
    if (step = insert->bind_int64(7, record.enabled ? 1 : 0); !step) return failed(step.error());
    if (step = insert->bind_text(8, record.created_at); !step) return failed(step.error());
    if (step = insert->bind_text(9, record.updated_at); !step) return failed(step.error());
    if (step = insert->execute(); !step) return failed(step.error());
    // Returns the record as it was passed in; nothing is read back from the table.
    return record;
}

std::expected<bool, std::string> delete_scheduled_run_row(const EnvironmentLookup& environment,
                                                          std::string_view id) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to delete scheduled run: ", error));
    };
    auto statement = connection->prepare("DELETE FROM scheduled_runs WHERE id = ?1");
    if (!statement) return failed(statement.error());
    if (auto bound = statement->bind_text(1, id); !bound) return failed(bound.error());
    if (auto executed = statement->execute(); !executed) return failed(executed.error());
    // `changes()` counts the rows this DELETE removed on this fresh connection. It gives false
    // when no row had the id, and that is not an error.
    return connection->changes() > 0;
}

std::expected<ScheduledRunRecord, sqlite::Error> read_scheduled_run_row(const sqlite::Statement& row) {
    ScheduledRunRecord record;
    // If column 2 is not text, the whole row fails. If it is text but not a JSON array of strings,
    // the list stays empty and the row is still returned.
    auto macro_ids = row.column_text(2);
    if (!macro_ids) return std::unexpected(std::move(macro_ids.error()));
    if (auto ids = read_from_text<std::vector<std::string>>(*macro_ids)) record.macro_ids = std::move(*ids);

    // Columns 0, 1, 3 and 4 are required text, so they share one loop; column 2 was read above.
    const std::pair<int, std::string*> texts[] = {
        {0, &record.id}, {1, &record.title}, {3, &record.start_time}, {4, &record.recurrence}};
    for (const auto& [column, target] : texts) {
        auto text = row.column_text(column);
        if (!text) return std::unexpected(std::move(text.error()));
        *target = std::move(*text);
    }
    // The date column may be NULL, which leaves `record.date` empty.
    auto date = row.column_optional_text(5);
    if (!date) return std::unexpected(std::move(date.error()));
    record.date = std::move(*date);
    auto enabled = row.column_int32(6);
    if (!enabled) return std::unexpected(std::move(enabled.error()));
    // Any nonzero stored integer reads as enabled, for example 2 or -1.
    record.enabled = *enabled != 0;
    auto created = row.column_text(7);
    if (!created) return std::unexpected(std::move(created.error()));
    record.created_at = std::move(*created);
    auto updated = row.column_text(8);
    if (!updated) return std::unexpected(std::move(updated.error()));
    record.updated_at = std::move(*updated);
    return record;
}

// Serializes the whole list as one JSON text, in the order given.
std::string write_scheduled_runs_json(const std::vector<ScheduledRunRecord>& records) {
    return write_json_text(records);
}

}  // namespace pelliquart
