#include "store/app_state_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <map>
#include <optional>
#include <thread>

#include "model/json_read.h"
#include "model/macro_event.h"
#include "model/step_group.h"
#include "platform/heap_pages.h"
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

// Reading or writing the event texts is most of a load or a save; the rows are independent, so they are
// taken on a few threads, each taking the next untaken row. The threads are joined before this returns. A
// work that takes a second argument is given a scratch text of its thread's own, kept from row to row.
template <class Work>
void for_each_row(std::size_t rows, const Work& work) {
    std::atomic<std::size_t> next_row{0};
    auto take_rows = [&] {
        std::string scratch;
        for (std::size_t i = next_row++; i < rows; i = next_row++) {
            if constexpr (std::is_invocable_v<const Work&, std::size_t, std::string&>) {
                work(i, scratch);
            } else {
                work(i);
            }
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()) - 1, 7, rows / 2});
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(take_rows);
    take_rows();
}

// The event writers cannot fail: every value of the records has a JSON form. Lists already written (`kept`)
// are not written again.
EventTexts write_event_texts(const MacroRecord& macro, const EventTexts& kept) {
    EventTexts texts;
    if (macro.raw_events && !kept.raw_events) texts.raw_events = write_macro_events_json(*macro.raw_events);
    if (macro.grouped_events && !kept.grouped_events)
        texts.grouped_events = write_macro_event_groups_json(*macro.grouped_events);
    return texts;
}

std::expected<void, std::string> insert_macro(sqlite::Statement& insert, const MacroRecord& macro,
                                              const std::optional<std::string>& raw_events,
                                              const std::optional<std::string>& grouped_events) {
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to insert macro: ", error));
    };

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

struct Unreadable {
    EventsColumn column;
    std::string macro_id;
    std::string message;
};

// Unreadable texts are reported after the threads, in row order, as a single thread would have.
void report_unreadable(const std::vector<std::vector<Unreadable>>& unreadable, const UnreadableEvents& warn) {
    if (!warn) return;
    for (const auto& row : unreadable)
        for (const auto& failure : row)
            warn(failure.column, failure.macro_id, failure.message);
}

std::vector<MacroRecord> parse_macro_rows(std::vector<MacroRow> rows, const UnreadableEvents& warn) {
    std::vector<MacroRecord> macros(rows.size());
    std::vector<std::vector<Unreadable>> unreadable(rows.size());
    for_each_row(rows.size(), [&](std::size_t i) {
        macros[i] = parse_macro_row(
            std::move(rows[i]), [&](EventsColumn column, const std::string& id, const std::string& message) {
                unreadable[i].push_back({column, id, message});
            });
    });
    report_unreadable(unreadable, warn);
    return macros;
}

UnreadableEvents unreadable_warning(const StoreLog& log) {
    return [&log](EventsColumn column, const std::string& id, const std::string& message) {
        store_log(log, StoreLogLevel::Warn,
                  fmt::format("Failed to parse {} for macro {}: {}",
                              column == EventsColumn::Raw ? "raw_events" : "grouped_events", id, message));
    };
}

// The rows in their order (equal orders as they were stored), sorted by their keys alone and then read one by
// one: sorting whole rows would copy every stored event text through the sorter (and through temporary files
// once it outgrows the cache). Each row is handed to `on_row` while the statement stands on it.
template <class OnRow>
std::expected<void, std::string> for_each_macro_row(sqlite::Connection& connection, const OnRow& on_row) {
    auto order = connection.prepare("SELECT rowid FROM macros ORDER BY macro_order, rowid");
    if (!order) return std::unexpected(prefixed("Failed to prepare macro query: ", order.error()));
    auto statement = connection.prepare(std::string(kMacroColumns) + " FROM macros WHERE rowid = ?1");
    if (!statement) return std::unexpected(prefixed("Failed to prepare macro query: ", statement.error()));
    std::vector<std::int64_t> row_ids;
    for (bool first = true;; first = false) {
        auto step = order->step();
        if (!step) {
            return std::unexpected(
                prefixed(first ? "Failed to query macros: " : "Failed to read macro row: ", step.error()));
        }
        if (*step == sqlite::StepResult::Done) break;
        auto row_id = order->column_int64(0);
        if (!row_id) return std::unexpected(prefixed("Failed to read macro row: ", row_id.error()));
        row_ids.push_back(*row_id);
    }
    bool first = true;
    for (const std::int64_t row_id : row_ids) {
        const char* step_failure = first ? "Failed to query macros: " : "Failed to read macro row: ";
        statement->reset();
        if (auto bound = statement->bind_int64(1, row_id); !bound)
            return std::unexpected(prefixed(step_failure, bound.error()));
        auto step = statement->step();
        if (!step) return std::unexpected(prefixed(step_failure, step.error()));
        // The read transaction holds the rows still: each one listed is there.
        if (*step == sqlite::StepResult::Done) continue;
        first = false;
        if (auto taken = on_row(*statement); !taken)
            return std::unexpected(prefixed("Failed to read macro row: ", taken.error()));
    }
    return {};
}

std::expected<std::vector<MacroRow>, std::string> read_macro_rows(sqlite::Connection& connection) {
    std::vector<MacroRow> rows;
    auto read = for_each_macro_row(connection, [&](const sqlite::Statement& statement) {
        auto row = read_macro_columns(statement);
        if (!row) return std::expected<void, sqlite::Error>(std::unexpected(std::move(row.error())));
        rows.push_back(std::move(*row));
        return std::expected<void, sqlite::Error>();
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return rows;
}

std::expected<std::vector<MacroRecord>, std::string> read_macros(sqlite::Connection& connection,
                                                                 const StoreLog& log) {
    auto rows = read_macro_rows(connection);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return parse_macro_rows(std::move(*rows), unreadable_warning(log));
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

namespace {

// A value of the argument that is an event list written already.
struct KeptList {
    const Json* value;
    EventsColumn column;
};

// Reads the argument as JsonValueSource does, except that the event lists written already are taken as read
// (they read without fail: their writing checked as much) and left empty, instead of being read again.
class KeptListsSource : public JsonValueSource {
  public:
    KeptListsSource(const Json& root, const std::vector<KeptList>& kept)
        : JsonValueSource(root), kept_(kept) {}

    bool is_kept(EventsColumn column) const {
        const Json* value = &current();
        const auto found = std::lower_bound(
            kept_.begin(), kept_.end(), value,
            [](const KeptList& list, const Json* v) { return std::less<const Json*>()(list.value, v); });
        return found != kept_.end() && found->value == value && found->column == column;
    }

  private:
    const std::vector<KeptList>& kept_;
};

// Only the lists found where a macro's events are, never the events inside a group, are ever kept.
bool read_value(KeptListsSource& source, std::vector<MacroEvent>& out) {
    if (source.is_kept(EventsColumn::Raw)) {
        out.clear();
        return true;
    }
    return pelliquart::read_value<KeptListsSource, MacroEvent>(source, out);
}

bool read_value(KeptListsSource& source, std::vector<MacroEventGroup>& out) {
    if (source.is_kept(EventsColumn::Grouped)) {
        out.clear();
        return true;
    }
    return pelliquart::read_value<KeptListsSource, MacroEventGroup>(source, out);
}

std::expected<void, std::string> store_state(const EnvironmentLookup& environment,
                                             const AppStateRecord& record,
                                             const std::vector<EventTexts>& written, const StoreLog& log) {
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
    // Writing the event texts is most of a save and each macro's is its own: those not written already are
    // written on a few threads before the inserts, which SQLite takes one at a time.
    static const EventTexts none;
    const auto kept = [&](std::size_t i) -> const EventTexts& {
        return i < written.size() ? written[i] : none;
    };
    std::vector<EventTexts> texts(record.macros.size());
    for_each_row(record.macros.size(),
                 [&](std::size_t i) { texts[i] = write_event_texts(record.macros[i], kept(i)); });
    for (std::size_t i = 0; i < record.macros.size(); ++i) {
        const EventTexts& own = kept(i);
        const auto& raw_events = own.raw_events ? own.raw_events : texts[i].raw_events;
        const auto& grouped_events = own.grouped_events ? own.grouped_events : texts[i].grouped_events;
        if (auto inserted = insert_macro(*insert, record.macros[i], raw_events, grouped_events); !inserted)
            return inserted;
    }
    if (auto written = write_run_settings(*connection, record.settings); !written) return written;
    if (auto written = write_window(*connection, record.window, log); !written) return written;
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(prefixed("Failed to commit transaction: ", committed.error()));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> store_app_state(const EnvironmentLookup& environment,
                                                 const AppStateRecord& record, const StoreLog& log) {
    return store_state(environment, record, {}, log);
}

std::expected<void, std::string> store_app_state(const EnvironmentLookup& environment,
                                                 const AppStateToStore& state, const StoreLog& log) {
    return store_state(environment, state.record, state.written, log);
}

std::expected<AppStateToStore, ReadError> read_app_state_to_store(const Json& value) {
    AppStateToStore state;
    // The lists are written first, on a few threads, straight from the argument, then the state is read
    // with them taken as read. A list that could not be written is read by the reader, which then also tells
    // what it refuses with the same message as ever.
    const Json* macros = nullptr;
    if (value.is_object()) {
        const auto found = value.find("macros");
        if (found != value.end() && found->is_array()) macros = &*found;
    }
    std::vector<KeptList> kept;
    if (macros != nullptr) {
        const std::size_t count = macros->size();
        state.written.resize(count);
        std::vector<std::pair<const Json*, const Json*>> lists(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Json& macro = (*macros)[i];
            if (!macro.is_object()) continue;
            const auto raw = macro.find("rawEvents");
            const auto grouped = macro.find("groupedEvents");
            if (raw != macro.end() && raw->is_array()) lists[i].first = &*raw;
            if (grouped != macro.end() && grouped->is_array()) lists[i].second = &*grouped;
        }
        // Each text is written into the thread's scratch, whose pages are already there from the rows before,
        // then copied once into a buffer of its exact size, whose pages are asked for at once: the texts are
        // written on worker threads, into memory mostly new to the process.
        const auto kept_copy = [](const std::string& scratch) {
            std::string text;
            text.reserve(scratch.size());
            platform::fault_in_span(text.data(), text.capacity());
            text.append(scratch);
            return text;
        };
        for_each_row(count, [&](std::size_t i, std::string& scratch) {
            EventTexts& texts = state.written[i];
            scratch.clear();
            if (lists[i].first && write_macro_events_from_value(*lists[i].first, scratch))
                texts.raw_events = kept_copy(scratch);
            scratch.clear();
            if (lists[i].second && write_macro_event_groups_from_value(*lists[i].second, scratch))
                texts.grouped_events = kept_copy(scratch);
        });
        for (std::size_t i = 0; i < count; ++i) {
            if (state.written[i].raw_events) kept.push_back({lists[i].first, EventsColumn::Raw});
            if (state.written[i].grouped_events) kept.push_back({lists[i].second, EventsColumn::Grouped});
        }
        std::sort(kept.begin(), kept.end(), [](const KeptList& a, const KeptList& b) {
            return std::less<const Json*>()(a.value, b.value);
        });
    }
    KeptListsSource source(value, kept);
    if (!read_value(source, state.record)) return std::unexpected(source.take_error());
    return state;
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

// A macro row whose event texts went into the answer as they were read: its own columns, and where each text
// landed.
struct PlacedMacro {
    MacroRecord record;
    std::optional<TextPlace> raw_events;
    std::optional<TextPlace> grouped_events;
};

// How many bytes the stored event texts take, from the rows' headers (the texts themselves are not read);
// 0 when that cannot be told.
std::size_t stored_text_bytes(sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT coalesce(sum(octet_length(raw_events)), 0) + coalesce(sum(octet_length(grouped_events)), 0), "
        "count(*) FROM macros");
    if (!statement) return 0;
    auto step = statement->step();
    if (!step || *step != sqlite::StepResult::Row) return 0;
    const auto bytes = statement->column_int64(0);
    const auto rows = statement->column_int64(1);
    if (!bytes || !rows || *bytes < 0 || *rows < 0) return 0;
    // The texts and a generous allowance for each macro's own members.
    return static_cast<std::size_t>(*bytes) + static_cast<std::size_t>(*rows) * 512 + 1024;
}

std::string_view text_at(const std::string& answer, const TextPlace& place) {
    return std::string_view(answer).substr(place.offset, place.size);
}

// The answer again when some stored text was not in the writer's form: those texts are read into records (or
// left out, with the warning, when unreadable) and written; the others are passed on from the first answer.
void rewrite_macros(const std::string& first_answer, std::vector<PlacedMacro> placed,
                    const std::vector<std::pair<bool, bool>>& passed_on, const UnreadableEvents& warn,
                    std::string& answer, AppStateTextWriter& writer) {
    std::vector<MacroRecordWithTexts> macros(placed.size());
    std::vector<std::vector<Unreadable>> unreadable(placed.size());
    for_each_row(placed.size(), [&](std::size_t i) {
        PlacedMacro& source = placed[i];
        MacroRecordWithTexts& macro = macros[i];
        macro.record = std::move(source.record);
        const auto note = [&](EventsColumn column, const std::string& message) {
            unreadable[i].push_back({column, macro.record.id, message});
        };
        if (source.raw_events) {
            const auto text = text_at(first_answer, *source.raw_events);
            if (passed_on[i].first) {
                macro.raw_events_json = text;
            } else if (auto events = parse_macro_event_json(text)) {
                macro.record.raw_events = std::move(*events);
            } else {
                note(EventsColumn::Raw, events.error().message);
            }
        }
        if (source.grouped_events) {
            const auto text = text_at(first_answer, *source.grouped_events);
            if (passed_on[i].second) {
                macro.grouped_events_json = text;
            } else if (auto groups = parse_macro_event_group_json(text)) {
                macro.record.grouped_events = std::move(*groups);
            } else {
                note(EventsColumn::Grouped, groups.error().message);
            }
        }
    });
    report_unreadable(unreadable, warn);
    answer.reserve(first_answer.capacity());
    for (const auto& macro : macros)
        writer.macro(macro);
}

}  // namespace

std::expected<AppStateText, std::string> query_app_state_json(const EnvironmentLookup& environment,
                                                              const StoreLog& log) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // One read transaction, as query_app_state.
    auto snapshot = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Deferred);
    if (!snapshot) return std::unexpected(prefixed("Failed to start transaction: ", snapshot.error()));

    // The stored texts go straight into the answer as each row is read, and are checked afterwards (on a few
    // threads) to be in the writer's own form; only a text that is not is read into records.
    std::string answer;
    answer.reserve(stored_text_bytes(*connection));
    AppStateTextWriter writer(answer);
    std::vector<PlacedMacro> placed;
    auto read = [&] {
        // The answer's pages are faulted in by helpers running ahead of the writing, which would otherwise
        // fault each one in itself. They are done with once the texts are all in.
        const auto filling = platform::fill_span_ahead(answer.data(), answer.capacity());
        return for_each_macro_row(*connection, [&](const sqlite::Statement& statement) {
            auto row = read_macro_columns_viewed(statement);
            if (!row) return std::expected<void, sqlite::Error>(std::unexpected(std::move(row.error())));
            MacroRecordWithTexts macro{std::move(row->macro), row->raw_events_text, row->grouped_events_text};
            const auto [raw_place, grouped_place] = writer.macro(macro);
            placed.push_back({std::move(macro.record), raw_place, grouped_place});
            return std::expected<void, sqlite::Error>();
        });
    }();
    if (!read) return std::unexpected(std::move(read.error()));

    std::vector<std::pair<bool, bool>> passed_on(placed.size());
    for_each_row(placed.size(), [&](std::size_t i) {
        const PlacedMacro& macro = placed[i];
        passed_on[i].first =
            !macro.raw_events || is_written_macro_events_json(text_at(answer, *macro.raw_events));
        passed_on[i].second = !macro.grouped_events ||
                              is_written_macro_event_groups_json(text_at(answer, *macro.grouped_events));
    });
    const bool all_passed_on = std::all_of(passed_on.begin(), passed_on.end(),
                                           [](const auto& texts) { return texts.first && texts.second; });
    const std::size_t macro_count = placed.size();
    std::string rewritten;
    std::optional<AppStateTextWriter> rewriter;
    if (!all_passed_on) {
        rewriter.emplace(rewritten);
        rewrite_macros(answer, std::move(placed), passed_on, unreadable_warning(log), rewritten, *rewriter);
    }
    auto settings = read_settings(*connection);
    if (!settings) return std::unexpected(std::move(settings.error()));
    auto window = read_window(*connection, log);
    if (!window) return std::unexpected(std::move(window.error()));
    (rewriter ? *rewriter : writer).finish(settings_from_rows(*settings), *window);
    AppStateText state;
    state.json = rewriter ? std::move(rewritten) : std::move(answer);
    state.macro_count = macro_count;
    state.window = *window;
    return state;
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

std::expected<ViewedMacroRow, sqlite::Error> read_macro_columns_viewed(const sqlite::Statement& statement) {
    ViewedMacroRow row;
    MacroRecord& macro = row.macro;
    auto id = statement.column_text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    macro.id = std::move(*id);
    auto raw_events = statement.column_optional_text_view(7);
    if (!raw_events) return std::unexpected(std::move(raw_events.error()));
    row.raw_events_text = *raw_events;
    auto grouped_events = statement.column_optional_text_view(8);
    if (!grouped_events) return std::unexpected(std::move(grouped_events.error()));
    row.grouped_events_text = *grouped_events;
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

std::expected<MacroRow, sqlite::Error> read_macro_columns(const sqlite::Statement& statement) {
    auto viewed = read_macro_columns_viewed(statement);
    if (!viewed) return std::unexpected(std::move(viewed.error()));
    MacroRow row;
    row.macro = std::move(viewed->macro);
    if (viewed->raw_events_text) row.raw_events_text = std::string(*viewed->raw_events_text);
    if (viewed->grouped_events_text) row.grouped_events_text = std::string(*viewed->grouped_events_text);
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
