// The user's preferences document: what the pages choose for theme, recording, smart actions, notifications
// and the mini player. The back end stores and answers it and acts on none of its members.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "model/json.h"
#include "model/read_error.h"
#include "model/record_fields.h"

namespace pelliquart {

// How smart actions behave; the texts are free, the pages offer the values noted beside them.
struct SmartActionDefaults {
    bool enabled = true;
    std::string window_control_on_state_match = "skip";  // skip, restore, force, error
    std::string dock_on_running = "focus";               // focus, relaunch, skip
    std::string dock_on_focused = "skip";                // skip, relaunch
    std::string toggle_on_state_match = "skip";          // skip, force
    std::string menu_on_disabled = "skip_warn";          // skip_warn, wait, error

    bool operator==(const SmartActionDefaults&) const = default;
};

template <>
struct RecordTraits<SmartActionDefaults> {
    static constexpr std::string_view expected = "struct SmartActionDefaults";
    static constexpr std::string_view arity = "struct SmartActionDefaults with 6 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        defaulted("enabled", &SmartActionDefaults::enabled),
        defaulted("windowControlOnStateMatch", &SmartActionDefaults::window_control_on_state_match),
        defaulted("dockOnRunning", &SmartActionDefaults::dock_on_running),
        defaulted("dockOnFocused", &SmartActionDefaults::dock_on_focused),
        defaulted("toggleOnStateMatch", &SmartActionDefaults::toggle_on_state_match),
        defaulted("menuOnDisabled", &SmartActionDefaults::menu_on_disabled));
};

struct AppPreferences {
    std::string theme = "system";  // saving accepts only light, dark or system
    bool enable_element_detection = true;
    std::uint32_t element_find_timeout = 5;  // seconds
    bool fallback_to_coordinates = true;
    SmartActionDefaults smart_actions;
    bool show_run_notifications = true;
    std::uint32_t notification_lead_minutes = 2;
    bool show_schedule_warning = true;
    bool show_mini_player = true;
    double keystroke_grouping_threshold = 0.5;  // seconds

    bool operator==(const AppPreferences&) const = default;
};

template <>
struct RecordTraits<AppPreferences> {
    static constexpr std::string_view expected = "struct AppPreferences";
    static constexpr std::string_view arity = "struct AppPreferences with 10 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        required("theme", &AppPreferences::theme),
        defaulted("enableElementDetection", &AppPreferences::enable_element_detection),
        defaulted("elementFindTimeout", &AppPreferences::element_find_timeout),
        defaulted("fallbackToCoordinates", &AppPreferences::fallback_to_coordinates),
        defaulted("smartActions", &AppPreferences::smart_actions),
        defaulted("showRunNotifications", &AppPreferences::show_run_notifications),
        defaulted("notificationLeadMinutes", &AppPreferences::notification_lead_minutes),
        defaulted("showScheduleWarning", &AppPreferences::show_schedule_warning),
        defaulted("showMiniPlayer", &AppPreferences::show_mini_player),
        defaulted("keystrokeGroupingThreshold", &AppPreferences::keystroke_grouping_threshold));
};

std::expected<AppPreferences, ReadError> preferences_from_text(std::string_view text);
std::expected<AppPreferences, ReadError> preferences_from_value(const Json& value);

// The file's form: two-space indent, one member a line, no line break after the last brace.
std::string write_preferences_file_text(const AppPreferences& preferences);

// The form that the save's debug line shows: AppPreferences { theme: "dark", ... }.
std::string describe_preferences(const AppPreferences& preferences);

}  // namespace pelliquart
