#include "store/app_state_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <map>
#include <thread>

#include "model/macro_event.h"
#include "model/step_group.h"
#include "store/database.h"
#include "store/sqlite/transaction.h"

namespace pelliquart {
namespace {

constexpr std::string_view kInsertMacroSql =
    "INSERT OR REPLACE INTO macros"
    "(id, name, color_id, color_hex, icon_id, active, macro_order, raw_events, grouped_events, shortcut)"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

constexpr std::string_view kClearRunSettingsSql =
    "DELETE FROM app_settings WHERE key IN ('run_duration', 'interaction_interval', 'random_interactions', "
    "'notifications_enabled', 'countdown_secs', 'last_run_timestamp', 'next_run_timestamp')";

constexpr std::string_view kUpsertSettingSql =
    "INSERT OR REPLACE INTO app_settings (key, value) VALUES (?1, ?2)";

std::string prefixed(std::string_view prefix, const sqlite::Error& error) {
    std::string text(prefix);
    text += error.message;
    return text;
}

// An optional sign then one or more digits and nothing else; '-' only where the value may be negative.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    const bool negative = !plus && !text.empty() && text.front() == '-';
    if (negative && !std::is_signed_v<Int>) return std::nullopt;
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

RunSettingsRecord settings_from_rows(const std::map<std::string, std::string, std::less<>>& rows) {
    RunSettingsRecord settings = default_run_settings();
    const auto value = [&rows](std::string_view key) -> const std::string* {
        auto found = rows.find(key);
        return found == rows.end() ? nullptr : &found->second;
    };
    if (auto* text = value("run_duration")) settings.run_duration = *text;
    if (auto* text = value("interaction_interval")) settings.interaction_interval = *text;
    if (auto* text = value("random_interactions")) settings.random_interactions = *text == "1";
    if (auto* text = value("notifications_enabled")) settings.notifications_enabled = *text == "1";
    if (auto* text = value("countdown_secs"))
        settings.countdown_secs = parse_decimal<std::uint64_t>(*text).value_or(5);
    if (auto* text = value("last_run_timestamp"))
        settings.last_run_timestamp = parse_decimal<std::int64_t>(*text);
    if (auto* text = value("next_run_timestamp"))
        settings.next_run_timestamp = parse_decimal<std::int64_t>(*text);
    return settings;
}

std::expected<void, std::string> insert_macro(sqlite::Statement& insert, const MacroRecord& macro) {
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to insert macro: ", error));
    };
    // The event writers cannot fail: every value of the records has a JSON form.
    std::optional<std::string> raw_events;
    if (macro.raw_events) raw_events = write_macro_events_json(*macro.raw_events);
    std::optional<std::string> grouped_events;
    if (macro.grouped_events) grouped_events = write_macro_event_groups_json(*macro.grouped_events);

    insert.reset();
    std::expected<void, sqlite::Error> bound;
    if (bound = insert.bind_text(1, macro.id); !bound) return failed(bound.error());
    if (bound = insert.bind_text(2, macro.name); !bound) return failed(bound.error());
    if (bound = insert.bind_text(3, macro.color_id); !bound) return failed(bound.error());
    if (bound = insert.bind_text(4, macro.color_hex); !bound) return failed(bound.error());
    if (bound = insert.bind_text(5, macro.icon_id); !bound) return failed(bound.error());
    if (bound = insert.bind_int64(6, macro.active ? 1 : 0); !bound) return failed(bound.error());
    if (bound = insert.bind_int64(7, macro.order); !bound) return failed(bound.error());
    if (bound = insert.bind_optional_text(8, raw_events); !bound) return failed(bound.error());
    if (bound = insert.bind_optional_text(9, grouped_events); !bound) return failed(bound.error());
    if (bound = insert.bind_optional_text(10, macro.shortcut); !bound) return failed(bound.error());
    if (auto executed = insert.execute(); !executed) return failed(executed.error());
    return {};
}

std::expected<void, std::string> upsert_setting(sqlite::Statement& upsert, std::string_view key,
                                                std::string_view value) {
    const auto failed = [key](const sqlite::Error& error) {
        return std::unexpected(fmt::format("Failed to upsert setting '{}': {}", key, error.message));
    };
    upsert.reset();
    if (auto bound = upsert.bind_text(1, key); !bound) return failed(bound.error());
    if (auto bound = upsert.bind_text(2, value); !bound) return failed(bound.error());
    if (auto executed = upsert.execute(); !executed) return failed(executed.error());
    return {};
}

std::expected<void, std::string> write_run_settings(sqlite::Connection& connection,
                                                    const RunSettingsRecord& settings) {
    if (auto cleared = connection.execute_batch(kClearRunSettingsSql); !cleared) {
        return std::unexpected(prefixed("Failed to clear settings: ", cleared.error()));
    }
    auto upsert = connection.prepare(kUpsertSettingSql);
    if (!upsert)
        return std::unexpected(
            fmt::format("Failed to upsert setting 'run_duration': {}", upsert.error().message));
    std::vector<std::pair<std::string_view, std::string>> values = {
        {"run_duration", settings.run_duration},
        {"interaction_interval", settings.interaction_interval},
        {"random_interactions", settings.random_interactions ? "1" : "0"},
        {"notifications_enabled", settings.notifications_enabled ? "1" : "0"},
        {"countdown_secs", std::to_string(settings.countdown_secs)},
    };
    if (settings.last_run_timestamp)
        values.emplace_back("last_run_timestamp", std::to_string(*settings.last_run_timestamp));
    if (settings.next_run_timestamp)
        values.emplace_back("next_run_timestamp", std::to_string(*settings.next_run_timestamp));
    for (const auto& [key, value] : values) {
        if (auto written = upsert_setting(*upsert, key, value); !written) return written;
    }
    return {};
}

std::expected<void, std::string> write_window(sqlite::Connection& connection,
                                              const std::optional<WindowState>& window, const StoreLog& log) {
    if (!window) {
        store_log(log, StoreLogLevel::Debug,
                  "🗑️ Clearing window state from database (no window state provided)");
        auto cleared = connection.execute_batch("DELETE FROM window_state WHERE id = 1");
        if (!cleared) {
            store_log(
                log, StoreLogLevel::Error,
                fmt::format("❌ Failed to clear window state from database: {}", cleared.error().message));
            return std::unexpected(prefixed("Failed to clear window state: ", cleared.error()));
        }
        return {};
    }
    store_log(log, StoreLogLevel::Debug,
              fmt::format("🪟 Saving window state to database: x={}, y={}, width={}, height={}", window->x,
                          window->y, window->width, window->height));
    const auto failed = [&log](const sqlite::Error& error) {
        store_log(log, StoreLogLevel::Error,
                  fmt::format("❌ Failed to save window state to database: {}", error.message));
        return std::unexpected(prefixed("Failed to upsert window state: ", error));
    };
    auto upsert = connection.prepare(
        "INSERT OR REPLACE INTO window_state (id, width, height, x, y) VALUES (1, ?1, ?2, ?3, ?4)");
    if (!upsert) return failed(upsert.error());
    std::expected<void, sqlite::Error> step;
    if (step = upsert->bind_double(1, window->width); !step) return failed(step.error());
    if (step = upsert->bind_double(2, window->height); !step) return failed(step.error());
    if (step = upsert->bind_double(3, window->x); !step) return failed(step.error());
    if (step = upsert->bind_double(4, window->y); !step) return failed(step.error());
    if (step = upsert->execute(); !step) return failed(step.error());
    store_log(log, StoreLogLevel::Debug, "✅ Window state successfully written to database");
    return {};
}

// Reading the stored event texts is most of a load; the rows are independent, so they are read on a few
// threads, each taking the next unread row. The threads are joined before this returns, and unreadable texts
// are reported afterwards in row order, as a single thread would have.
std::vector<MacroRecord> parse_macro_rows(std::vector<MacroRow> rows, const UnreadableEvents& warn) {
    struct Unreadable {
        EventsColumn column;
        std::string macro_id;
        std::string message;
    };
    std::vector<MacroRecord> macros(rows.size());
    std::vector<std::vector<Unreadable>> unreadable(rows.size());
    std::atomic<std::size_t> next_row{0};
    auto read_rows = [&] {
        for (std::size_t i = next_row++; i < rows.size(); i = next_row++) {
            macros[i] = parse_macro_row(std::move(rows[i]), [&](EventsColumn column, const std::string& id,
                                                                const std::string& message) {
                unreadable[i].push_back({column, id, message});
            });
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()) - 1, 7, rows.size() / 2});
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(read_rows);
        read_rows();
    }
    if (warn) {
        for (const auto& row : unreadable)
            for (const auto& failure : row)
                warn(failure.column, failure.macro_id, failure.message);
    }
    return macros;
}

std::expected<std::vector<MacroRecord>, std::string> read_macros(sqlite::Connection& connection,
                                                                 const StoreLog& log) {
    auto statement = connection.prepare(std::string(kMacroColumns) + " FROM macros ORDER BY macro_order");
    if (!statement) return std::unexpected(prefixed("Failed to prepare macro query: ", statement.error()));
    const UnreadableEvents warn = [&log](EventsColumn column, const std::string& id,
                                         const std::string& message) {
        store_log(log, StoreLogLevel::Warn,
                  fmt::format("Failed to parse {} for macro {}: {}",
                              column == EventsColumn::Raw ? "raw_events" : "grouped_events", id, message));
    };
    std::vector<MacroRow> rows;
    for (bool first = true;; first = false) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(
                prefixed(first ? "Failed to query macros: " : "Failed to read macro row: ", step.error()));
        }
        if (*step == sqlite::StepResult::Done) break;
        auto row = read_macro_columns(*statement);
        if (!row) return std::unexpected(prefixed("Failed to read macro row: ", row.error()));
        rows.push_back(std::move(*row));
    }
    return parse_macro_rows(std::move(rows), warn);
}

std::expected<std::map<std::string, std::string, std::less<>>, std::string> read_settings(
    sqlite::Connection& connection) {
    auto statement = connection.prepare("SELECT key, value FROM app_settings");
    if (!statement) return std::unexpected(prefixed("Failed to prepare settings query: ", statement.error()));
    std::map<std::string, std::string, std::less<>> rows;
    for (bool first = true;; first = false) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(prefixed(
                first ? "Failed to query settings: " : "Failed to read settings row: ", step.error()));
        }
        if (*step == sqlite::StepResult::Done) return rows;
        auto key = statement->column_text(0);
        if (!key) return std::unexpected(prefixed("Failed to read settings row: ", key.error()));
        auto value = statement->column_text(1);
        if (!value) return std::unexpected(prefixed("Failed to read settings row: ", value.error()));
        rows.insert_or_assign(std::move(*key), std::move(*value));
    }
}

std::expected<std::optional<WindowState>, std::string> read_window(sqlite::Connection& connection,
                                                                   const StoreLog& log) {
    store_log(log, StoreLogLevel::Debug, "🔍 Querying window state from database...");
    const auto failed = [&log](const sqlite::Error& error) {
        store_log(log, StoreLogLevel::Error,
                  fmt::format("❌ Failed to query window state from database: {}", error.message));
        return std::unexpected(prefixed("Failed to query window state: ", error));
    };
    auto statement = connection.prepare("SELECT width, height, x, y FROM window_state WHERE id = 1");
    if (!statement) return failed(statement.error());
    auto window = read_window_state_row(*statement);
    if (!window) return failed(window.error());
    if (!*window) {
        store_log(log, StoreLogLevel::Debug,
                  "ℹ️ No window state found in database (first run or cleared)");
        return std::optional<WindowState>{};
    }
    const WindowState& found = **window;
    store_log(log, StoreLogLevel::Debug,
              fmt::format("✅ Found window state in database: x={}, y={}, width={}, height={}", found.x,
                          found.y, found.width, found.height));
    return *window;
}

}  // namespace

std::expected<void, std::string> store_app_state(const EnvironmentLookup& environment,
                                                 const AppStateRecord& record, const StoreLog& log) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto transaction = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Deferred);
    if (!transaction) return std::unexpected(prefixed("Failed to start transaction: ", transaction.error()));

    // Every early return below drops `transaction`, which sends ROLLBACK: the stored state stays whole.
    if (auto cleared = connection->execute_batch("DELETE FROM macros"); !cleared) {
        return std::unexpected(prefixed("Failed to clear macros: ", cleared.error()));
    }
    auto insert = connection->prepare(kInsertMacroSql);
    if (!insert) return std::unexpected(prefixed("Failed to insert macro: ", insert.error()));
    for (const MacroRecord& macro : record.macros) {
        if (auto inserted = insert_macro(*insert, macro); !inserted) return inserted;
    }
    if (auto written = write_run_settings(*connection, record.settings); !written) return written;
    if (auto written = write_window(*connection, record.window, log); !written) return written;
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(prefixed("Failed to commit transaction: ", committed.error()));
    }
    return {};
}

std::expected<AppStateRecord, std::string> query_app_state(const EnvironmentLookup& environment,
                                                           const StoreLog& log) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // One read transaction: the three parts come from the same committed state, never half of a save.
    auto snapshot = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Deferred);
    if (!snapshot) return std::unexpected(prefixed("Failed to start transaction: ", snapshot.error()));

    AppStateRecord record;
    auto macros = read_macros(*connection, log);
    if (!macros) return std::unexpected(std::move(macros.error()));
    record.macros = std::move(*macros);
    auto settings = read_settings(*connection);
    if (!settings) return std::unexpected(std::move(settings.error()));
    record.settings = settings_from_rows(*settings);
    auto window = read_window(*connection, log);
    if (!window) return std::unexpected(std::move(window.error()));
    record.window = *window;
    return record;
}

namespace {

// Plain decimal digits, never an exponent: the shortest fixed form that reads back as the same value.
std::string decimal_text(double value) {
    char digits[400];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (error != std::errc()) return fmt::format("{}", value);
    return std::string(digits, end);
}

}  // namespace

std::string describe_window(const std::optional<WindowState>& window) {
    if (!window) return "no window state";
    return fmt::format("position=({}, {}), size={}×{}", decimal_text(window->x), decimal_text(window->y),
                       decimal_text(window->width), decimal_text(window->height));
}

std::expected<std::optional<WindowState>, sqlite::Error> read_window_state_row(sqlite::Statement& statement) {
    if (statement.parameter_count() != 0) {
        return std::unexpected(sqlite::Error{
            SQLITE_RANGE, fmt::format("Wrong number of parameters passed to query. Got 0, needed {}",
                                      statement.parameter_count())});
    }
    auto step = statement.step();
    if (!step) return std::unexpected(std::move(step.error()));
    if (*step == sqlite::StepResult::Done) return std::optional<WindowState>{};
    WindowState window;
    std::array<double*, 4> targets = {&window.width, &window.height, &window.x, &window.y};
    for (int column = 0; column < 4; ++column) {
        auto value = statement.column_double(column);
        if (!value) return std::unexpected(std::move(value.error()));
        *targets[static_cast<std::size_t>(column)] = *value;
    }
    return std::optional<WindowState>(window);
}

std::expected<MacroRow, sqlite::Error> read_macro_columns(const sqlite::Statement& statement) {
    MacroRow row;
    MacroRecord& macro = row.macro;
    auto id = statement.column_text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    macro.id = std::move(*id);
    auto raw_events = statement.column_optional_text(7);
    if (!raw_events) return std::unexpected(std::move(raw_events.error()));
    row.raw_events_text = std::move(*raw_events);
    auto grouped_events = statement.column_optional_text(8);
    if (!grouped_events) return std::unexpected(std::move(grouped_events.error()));
    row.grouped_events_text = std::move(*grouped_events);
    auto shortcut = statement.column_optional_text(9);
    if (!shortcut) return std::unexpected(std::move(shortcut.error()));
    std::array<std::string*, 4> texts = {&macro.name, &macro.color_id, &macro.color_hex, &macro.icon_id};
    for (int column = 1; column <= 4; ++column) {
        auto text = statement.column_text(column);
        if (!text) return std::unexpected(std::move(text.error()));
        *texts[static_cast<std::size_t>(column - 1)] = std::move(*text);
    }
    auto active = statement.column_int64(5);
    if (!active) return std::unexpected(std::move(active.error()));
    macro.active = *active != 0;
    auto order = statement.column_int64(6);
    if (!order) return std::unexpected(std::move(order.error()));
    macro.order = *order;
    macro.shortcut = std::move(*shortcut);
    return row;
}

MacroRecord parse_macro_row(MacroRow row, const UnreadableEvents& on_unreadable) {
    MacroRecord macro = std::move(row.macro);
    if (row.raw_events_text) {
        auto events = parse_macro_event_json(*row.raw_events_text);
        if (events) {
            macro.raw_events = std::move(*events);
        } else if (on_unreadable) {
            on_unreadable(EventsColumn::Raw, macro.id, events.error().message);
        }
    }
    if (row.grouped_events_text) {
        auto groups = parse_macro_event_group_json(*row.grouped_events_text);
        if (groups) {
            macro.grouped_events = std::move(*groups);
        } else if (on_unreadable) {
            on_unreadable(EventsColumn::Grouped, macro.id, groups.error().message);
        }
    }
    return macro;
}

std::expected<MacroRecord, sqlite::Error> read_macro_row(const sqlite::Statement& statement,
                                                         const UnreadableEvents& on_unreadable) {
    auto row = read_macro_columns(statement);
    if (!row) return std::unexpected(std::move(row.error()));
    return parse_macro_row(std::move(*row), on_unreadable);
}

}  // namespace pelliquart
