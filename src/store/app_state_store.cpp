#include "store/app_state_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "model/json_read.h"
#include "model/json_value_rewrite.h"
#include "model/json_write.h"
#include "model/macro_event.h"
#include "model/step_group.h"
#include "platform/huge_pages.h"
#include "runtime/shared_work.h"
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

// A list's text, written from its records. The writer cannot fail: every value of the records has a JSON
// form. `reads_back` is cleared where it wrote a number that is not finite (as null, which does not read
// back).
template <class T>
std::optional<std::string> records_text(const std::optional<std::vector<T>>& list, bool& reads_back) {
    if (!list) return std::nullopt;
    std::string text;
    JsonWriter writer(text);
    write_value(writer, *list);
    if (writer.wrote_non_finite()) reads_back = false;
    return text;
}

// A macro's lists that are not written already (`kept`).
EventTexts write_event_texts(const MacroRecord& macro, const EventTexts& kept, bool& reads_back) {
    EventTexts texts;
    if (!kept.raw_events) texts.raw_events = records_text(macro.raw_events, reads_back);
    if (!kept.grouped_events) texts.grouped_events = records_text(macro.grouped_events, reads_back);
    return texts;
}

// A load passes the stored event texts on as they are where they are exactly the texts that a save of this
// build stored: the save keeps a digest of them in the file's header (SQLite's user_version, which the schema
// leaves unused), and a load whose texts give the same digest, and each read as one list of their records,
// passes them on. Any other load (a file written by another version, a text changed since) reads every text
// into records and writes them. A save's texts are the writer's own, so they read and write back to
// themselves, but for a number that is not finite: a save that wrote one vouches for nothing.
class StoredTextsDigest {
  public:
    void add(EventsColumn column, const std::optional<std::string>& text) {
        if (text) add(column, std::string_view(*text));
    }
    void add(EventsColumn column, std::optional<std::string_view> text) {
        if (!text) return;
        // A sum, so that the rows' order does not count; each column's texts counted apart.
        const std::uint64_t hash = std::hash<std::string_view>{}(*text);
        sum_ += column == EventsColumn::Raw ? hash : std::rotl(hash, 29) * 0x9e3779b97f4a7c15u;
    }
    std::int32_t value() const {
        const std::uint64_t with_form = sum_ + std::uint64_t(event_text_form) * 0xc2b2ae3d27d4eb4fu;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(with_form ^ (with_form >> 32)));
    }

  private:
    std::uint64_t sum_ = 0;
};

// What user_version holds where no save vouched for the texts: SQLite's own start.
constexpr std::int32_t kNoDigest = 0;

// The digest the last save kept; none when it cannot be read, which only costs the load its pass-through.
std::optional<std::int32_t> stored_digest(sqlite::Connection& connection) {
    auto statement = connection.prepare("PRAGMA user_version");
    if (!statement) return std::nullopt;
    auto step = statement->step();
    if (!step || *step != sqlite::StepResult::Row) return std::nullopt;
    auto value = statement->column_int64(0);
    if (!value || *value == kNoDigest) return std::nullopt;
    return static_cast<std::int32_t>(*value);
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
    const UnreadableEvents warn = unreadable_warning(log);
    std::vector<MacroRecord> macros;
    macros.reserve(rows->size());
    for (auto& row : *rows)
        macros.push_back(parse_macro_row(std::move(row), warn));
    return macros;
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
    return Walker<Walk::Read>::value(source, &out);
}

bool read_value(KeptListsSource& source, std::vector<MacroEventGroup>& out) {
    if (source.is_kept(EventsColumn::Grouped)) {
        out.clear();
        return true;
    }
    return Walker<Walk::Read>::value(source, &out);
}

// The text of a list of the argument, written as it is read; none where the reader refuses it.
template <class T>
std::optional<std::string> list_text(const Json* list) {
    if (!list) return std::nullopt;
    // The state, its list of macros and the macro hold the list.
    constexpr int list_depth = 3;
    std::string text;
    // More than a recorded event takes: a long list is written without being copied as it grows.
    text.reserve(list->size() * 256);
    if (!write_list_read_from_value<T>(*list, text, list_depth)) return std::nullopt;
    return text;
}

// At most this many helpers write a save's lists beside the thread that reads its argument.
constexpr std::size_t kMostListWriters = 7;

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
    static const EventTexts none;
    // A later macro of the same id replaces the row of an earlier one: the last of each id is stored.
    std::unordered_map<std::string_view, std::size_t> stored_of_id;
    for (std::size_t i = 0; i < record.macros.size(); ++i)
        stored_of_id[record.macros[i].id] = i;
    StoredTextsDigest digest;
    bool reads_back = true;
    for (std::size_t i = 0; i < record.macros.size(); ++i) {
        const MacroRecord& macro = record.macros[i];
        const EventTexts& own = i < written.size() ? written[i] : none;
        const EventTexts texts = write_event_texts(macro, own, reads_back);
        const auto& raw_events = own.raw_events ? own.raw_events : texts.raw_events;
        const auto& grouped_events = own.grouped_events ? own.grouped_events : texts.grouped_events;
        if (auto inserted = insert_macro(*insert, macro, raw_events, grouped_events); !inserted)
            return inserted;
        if (stored_of_id[macro.id] != i) continue;
        digest.add(EventsColumn::Raw, raw_events);
        digest.add(EventsColumn::Grouped, grouped_events);
    }
    // Not kept, the digest only costs the next load its pass-through.
    (void)connection->execute_batch(
        fmt::format("PRAGMA user_version = {}", reads_back ? digest.value() : kNoDigest));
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

std::expected<AppStateToStore, ReadError> read_app_state_to_store(const Json& value,
                                                                  const asio::any_io_executor& pool) {
    AppStateToStore state;
    // The lists are written first, straight from the argument, then the state is read with them taken as
    // read. A list that the reader refuses is read again with the state, which then tells what it refuses
    // with the same message as ever.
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
        // Writing the lists is most of a save, and each macro's are its own.
        share_out(pool, count, kMostListWriters, [&](std::size_t i) {
            state.written[i].raw_events = list_text<MacroEvent>(lists[i].first);
            state.written[i].grouped_events = list_text<MacroEventGroup>(lists[i].second);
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

// A stored text passed on into the answer: where it went, and which list it is.
struct PassedOnText {
    std::size_t offset;
    std::size_t size;
    EventsColumn column;
};

// At most this many helpers check a load's texts beside the thread that reads the rows.
constexpr std::size_t kMostTextCheckers = 7;

// Whether every text passed on is exactly one list of its records in the writer's form (reads_as_written).
// The digest sits in the same file as the texts and anyone can work it out again: without this, a text that
// is not JSON, or that closes its list and goes on with members of the macro's own, would reach the page as
// it is.
bool all_read_as_their_lists(const std::string& answer, const std::vector<PassedOnText>& texts,
                             const asio::any_io_executor& pool) {
    std::atomic<bool> all_pass = true;
    share_out(pool, texts.size(), kMostTextCheckers, [&](std::size_t i) {
        if (!all_pass.load(std::memory_order_relaxed)) return;
        const std::string_view text = std::string_view(answer).substr(texts[i].offset, texts[i].size);
        const bool passes = texts[i].column == EventsColumn::Raw
                                ? reads_as_written<std::vector<MacroEvent>>(text)
                                : reads_as_written<std::vector<MacroEventGroup>>(text);
        if (!passes) all_pass.store(false, std::memory_order_relaxed);
    });
    return all_pass.load();
}

}  // namespace

std::expected<AppStateText, std::string> query_app_state_json(const EnvironmentLookup& environment,
                                                              const StoreLog& log,
                                                              const asio::any_io_executor& pool) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // One read transaction, as query_app_state.
    auto snapshot = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Deferred);
    if (!snapshot) return std::unexpected(prefixed("Failed to start transaction: ", snapshot.error()));

    // The stored texts go straight into the answer, sized once, as each row is read. Where they are not all
    // the last save's own (StoredTextsDigest), or one of them is not exactly one list of its records, the
    // answer is made again from the records they read as.
    const auto digest_of_last_save = stored_digest(*connection);
    std::string answer;
    platform::reserve_in_huge_pages(answer, stored_text_bytes(*connection));
    std::optional<AppStateTextWriter> writer(std::in_place, answer);
    StoredTextsDigest digest;
    std::vector<PassedOnText> passed_on;
    std::size_t macro_count = 0;
    auto read = for_each_macro_row(*connection, [&](const sqlite::Statement& statement) {
        auto row = read_macro_columns_viewed(statement);
        if (!row) return std::expected<void, sqlite::Error>(std::unexpected(std::move(row.error())));
        digest.add(EventsColumn::Raw, row->raw_events_text);
        digest.add(EventsColumn::Grouped, row->grouped_events_text);
        const auto at =
            writer->macro({std::move(row->macro), row->raw_events_text, row->grouped_events_text});
        if (at.raw_events)
            passed_on.push_back({*at.raw_events, row->raw_events_text->size(), EventsColumn::Raw});
        if (at.grouped_events)
            passed_on.push_back(
                {*at.grouped_events, row->grouped_events_text->size(), EventsColumn::Grouped});
        ++macro_count;
        return std::expected<void, sqlite::Error>();
    });
    if (!read) return std::unexpected(std::move(read.error()));
    if (digest.value() != digest_of_last_save || !all_read_as_their_lists(answer, passed_on, pool)) {
        answer.clear();
        writer.emplace(answer);
        auto macros = read_macros(*connection, log);
        if (!macros) return std::unexpected(std::move(macros.error()));
        macro_count = macros->size();
        for (auto& macro : *macros)
            (void)writer->macro({std::move(macro), std::nullopt, std::nullopt});
    }
    auto settings = read_settings(*connection);
    if (!settings) return std::unexpected(std::move(settings.error()));
    auto window = read_window(*connection, log);
    if (!window) return std::unexpected(std::move(window.error()));
    writer->finish(settings_from_rows(*settings), *window);
    AppStateText state;
    state.json = std::move(answer);
    state.macro_count = macro_count;
    state.window = *window;
    return state;
}

std::expected<std::int32_t, std::string> digest_of_stored_texts(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    StoredTextsDigest digest;
    auto read = for_each_macro_row(*connection, [&](const sqlite::Statement& statement) {
        auto row = read_macro_columns_viewed(statement);
        if (!row) return std::expected<void, sqlite::Error>(std::unexpected(std::move(row.error())));
        digest.add(EventsColumn::Raw, row->raw_events_text);
        digest.add(EventsColumn::Grouped, row->grouped_events_text);
        return std::expected<void, sqlite::Error>();
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return digest.value();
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
