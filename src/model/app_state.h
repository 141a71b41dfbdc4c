// The main page's application state: its macros, the dashboard's run settings and the main window's geometry,
// saved and loaded as one record. Read from a command argument, written as compact text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"
#include "model/json_writer.h"
#include "model/macro_event.h"
#include "model/read_error.h"
#include "model/record_fields.h"
#include "model/step_group.h"

namespace pelliquart {

struct MacroRecord {
    std::string id;
    std::string name;
    std::string color_id;
    std::string color_hex;
    std::string icon_id;
    bool active = false;
    std::int64_t order = 0;
    std::optional<std::vector<MacroEvent>> raw_events;
    std::optional<std::vector<MacroEventGroup>> grouped_events;
    std::optional<std::string> shortcut;

    bool operator==(const MacroRecord&) const = default;
};

template <>
struct RecordTraits<MacroRecord> {
    static constexpr std::string_view expected = "struct MacroRecord";
    static constexpr std::string_view arity = "struct MacroRecord with 10 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        required("id", &MacroRecord::id), required("name", &MacroRecord::name),
        required("colorId", &MacroRecord::color_id), required("colorHex", &MacroRecord::color_hex),
        required("iconId", &MacroRecord::icon_id), required("active", &MacroRecord::active),
        required("order", &MacroRecord::order), optional_left_out("rawEvents", &MacroRecord::raw_events),
        optional_left_out("groupedEvents", &MacroRecord::grouped_events),
        optional_left_out("shortcut", &MacroRecord::shortcut));
};

struct RunSettingsRecord {
    std::string run_duration;          // "hh:mm:ss", stored as given
    std::string interaction_interval;  // "hh:mm:ss", stored as given
    bool random_interactions = false;
    bool notifications_enabled = false;
    std::uint64_t countdown_secs = 0;
    std::optional<std::int64_t> last_run_timestamp;
    std::optional<std::int64_t> next_run_timestamp;

    bool operator==(const RunSettingsRecord&) const = default;
};

template <>
struct RecordTraits<RunSettingsRecord> {
    static constexpr std::string_view expected = "struct RunSettingsRecord";
    static constexpr std::string_view arity = "struct RunSettingsRecord with 7 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields =
        std::make_tuple(required("runDuration", &RunSettingsRecord::run_duration),
                        required("interactionInterval", &RunSettingsRecord::interaction_interval),
                        required("randomInteractions", &RunSettingsRecord::random_interactions),
                        required("notificationsEnabled", &RunSettingsRecord::notifications_enabled),
                        required("countdownSecs", &RunSettingsRecord::countdown_secs),
                        optional_null("lastRunTimestamp", &RunSettingsRecord::last_run_timestamp),
                        optional_null("nextRunTimestamp", &RunSettingsRecord::next_run_timestamp));
};

struct WindowState {
    double width = 0.0;
    double height = 0.0;
    double x = 0.0;
    double y = 0.0;

    bool operator==(const WindowState&) const = default;
};

template <>
struct RecordTraits<WindowState> {
    static constexpr std::string_view expected = "struct WindowState";
    static constexpr std::string_view arity = "struct WindowState with 4 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields =
        std::make_tuple(required("width", &WindowState::width), required("height", &WindowState::height),
                        required("x", &WindowState::x), required("y", &WindowState::y));
};

struct AppStateRecord {
    std::vector<MacroRecord> macros;
    RunSettingsRecord settings;
    std::optional<WindowState> window;

    bool operator==(const AppStateRecord&) const = default;
};

template <>
struct RecordTraits<AppStateRecord> {
    static constexpr std::string_view expected = "struct AppStateRecord";
    static constexpr std::string_view arity = "struct AppStateRecord with 3 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(required("macros", &AppStateRecord::macros),
                                                   required("settings", &AppStateRecord::settings),
                                                   optional_null("window", &AppStateRecord::window));
};

std::expected<AppStateRecord, ReadError> app_state_from_value(const Json& value);
std::expected<std::vector<MacroRecord>, ReadError> macro_records_from_value(const Json& value);
std::expected<RunSettingsRecord, ReadError> run_settings_from_value(const Json& value);
std::expected<std::optional<WindowState>, ReadError> window_state_from_value(const Json& value);

// Appends the record as a compact JSON object.
void write_macro_record_json(const MacroRecord& record, std::string& out);
std::string write_app_state_json(const AppStateRecord& state);

// The version of the text that the writer writes for a macro's event lists. A load passes a stored list's
// text on as it is only where a save of the same version stored it: raise this whenever the reader or the
// writer changes what such a text reads or is written as.
inline constexpr std::uint32_t event_text_form = 1;

// A macro whose event lists may be held as text that is already exactly what the writer writes for them:
// such a text is passed on as it is, and the record's own list is then ignored. The texts are viewed, not
// owned.
struct MacroRecordWithTexts {
    MacroRecord record;
    std::optional<std::string_view> raw_events_json;
    std::optional<std::string_view> grouped_events_json;
};

// Writes the state piece by piece, so that macros can be written as they are read: the same text as
// write_app_state_json gives for the state with those event lists read from their texts.
class AppStateTextWriter {
  public:
    // Where a macro's texts went in the output: the offset of each text passed on, none for a list written
    // from the record.
    struct PassedOn {
        std::optional<std::size_t> raw_events;
        std::optional<std::size_t> grouped_events;
    };

    explicit AppStateTextWriter(std::string& out);
    PassedOn macro(const MacroRecordWithTexts& macro);
    void finish(const RunSettingsRecord& settings, const std::optional<WindowState>& window);

  private:
    std::string& out_;
    JsonWriter writer_;
};

// The dashboard's settings before the user changes any: 7 h runs, 30 min intervals, random order,
// notifications on, a 5 s countdown.
RunSettingsRecord default_run_settings();

}  // namespace pelliquart
