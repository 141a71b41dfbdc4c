// The main page's whole application state in the database: one `macros` row per macro, seven run-settings
// keys in `app_settings`, the window geometry as the single `window_state` row. A save replaces all three in
// one transaction; a load reads all three from one snapshot.
#pragma once

#include <asio/any_io_executor.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "model/json.h"
#include "model/read_error.h"
#include "store/data_directory.h"
#include "store/sqlite/statement.h"
#include "store/store_log.h"

namespace pelliquart {

// The columns of a macro row, in the order that read_macro_row expects.
inline constexpr std::string_view kMacroColumns =
    "SELECT id, name, color_id, color_hex, icon_id, active, macro_order, raw_events, grouped_events, "
    "shortcut";

// Replaces the stored state with `record`; on any failure nothing of it remains.
std::expected<void, std::string> store_app_state(const EnvironmentLookup& environment,
                                                 const AppStateRecord& record, const StoreLog& log);

// A macro's two event lists as the text they are stored as.
struct EventTexts {
    std::optional<std::string> raw_events;
    std::optional<std::string> grouped_events;
};

// The state a save takes, as read from its command argument. Writing the event lists is most of a save, and
// reading them whole into records only to write them again costs as much: each macro's list is written
// straight from the argument, one event at a time (write_list_read_from_value), its text kept in `written`
// (one entry per macro) and the record's list left empty; a list the reader refuses is read with the state.
struct AppStateToStore {
    AppStateRecord record;
    std::vector<EventTexts> written;
};

// Reads the argument as read_from_value<AppStateRecord> does: the same state, or the same error. The lists
// are written on the calling thread and on helpers of `pool` where one is given (share_out).
std::expected<AppStateToStore, ReadError> read_app_state_to_store(const Json& value,
                                                                  const asio::any_io_executor& pool = {});

// As store_app_state, with the texts already written taking the place of their lists.
std::expected<void, std::string> store_app_state(const EnvironmentLookup& environment,
                                                 const AppStateToStore& state, const StoreLog& log);

// The stored state, defaults filled in for settings that were never stored.
std::expected<AppStateRecord, std::string> query_app_state(const EnvironmentLookup& environment,
                                                           const StoreLog& log);

// The stored state as a load answers it: the text that writing query_app_state's record gives, made without
// reading the stored event texts into records where they are those that the last save stored.
struct AppStateText {
    std::string json;
    std::size_t macro_count = 0;
    std::optional<WindowState> window;
};
// Each stored text is checked before it is passed on, on the calling thread and on helpers of `pool` where
// one is given (share_out).
std::expected<AppStateText, std::string> query_app_state_json(const EnvironmentLookup& environment,
                                                              const StoreLog& log,
                                                              const asio::any_io_executor& pool = {});

// The digest that a save of the texts now stored would keep in the file's header. It vouches only for a
// file this build wrote: anyone can work it out again, so the load checks the texts as well.
std::expected<std::int32_t, std::string> digest_of_stored_texts(const EnvironmentLookup& environment);

// "position=(100, 50), size=1200×780", or "no window state".
std::string describe_window(const std::optional<WindowState>& window);

// Steps "SELECT width, height, x, y FROM window_state WHERE id = 1" once: the geometry, or nothing when there
// is no row.
std::expected<std::optional<WindowState>, sqlite::Error> read_window_state_row(sqlite::Statement& statement);

// Which events column of a macro row did not read back as its records.
enum class EventsColumn { Raw, Grouped };

// Maps the current row of a statement over kMacroColumns. A stored events text that does not read back leaves
// that field absent and is reported to `on_unreadable` (if given) with the reader's message.
using UnreadableEvents =
    std::function<void(EventsColumn column, const std::string& macro_id, const std::string& message)>;
std::expected<MacroRecord, sqlite::Error> read_macro_row(const sqlite::Statement& statement,
                                                         const UnreadableEvents& on_unreadable);

// A macro row in two steps: its columns as stored, then the reading of its two event texts.
struct MacroRow {
    MacroRecord macro;  // without its events
    std::optional<std::string> raw_events_text;
    std::optional<std::string> grouped_events_text;
};
std::expected<MacroRow, sqlite::Error> read_macro_columns(const sqlite::Statement& statement);
// The same, with the event texts viewed in the statement's current row (valid until its next step or reset).
struct ViewedMacroRow {
    MacroRecord macro;  // without its events
    std::optional<std::string_view> raw_events_text;
    std::optional<std::string_view> grouped_events_text;
};
std::expected<ViewedMacroRow, sqlite::Error> read_macro_columns_viewed(const sqlite::Statement& statement);
MacroRecord parse_macro_row(MacroRow row, const UnreadableEvents& on_unreadable);

}  // namespace pelliquart
