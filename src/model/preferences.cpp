/*
 * Reads, writes and describes the preferences record by handing it to the generic record reader
 * and writer, which work from the field declarations of AppPreferences. A read fails on a missing
 * theme, and any other missing key keeps its default. The file text is JSON in pretty layout,
 * while the debug description is built here by hand in the record's member order.
 */
#include "model/preferences.h"

#include <fmt/format.h>

#include "model/debug_text.h"
#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {
namespace {

// Writes the threshold the way the JSON writer writes numbers, so the debug line shows the double
// as the file does.
std::string float_text(double value) {
    std::string out;
    JsonWriter writer(out);
    writer.number(value);
    return out;
}

const char* boolean_text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::expected<AppPreferences, ReadError> preferences_from_text(std::string_view text) {
    return read_from_text<AppPreferences>(text);
}

std::expected<AppPreferences, ReadError> preferences_from_value(const Json& value) {
    return read_from_value<AppPreferences>(value);
}

std::string write_preferences_file_text(const AppPreferences& preferences) {
    std::string out;
    JsonWriter writer(out, JsonLayout::Pretty);
    write_value(writer, preferences);
    return out;
}

std::string describe_preferences(const AppPreferences& p) {
    const SmartActionDefaults& s = p.smart_actions;
    // Texts go through debug_quoted and booleans are spelled out. Doubled braces print literal
    // braces. A new member needs both a slot in this string and an argument at the same position.
    return fmt::format(
        "AppPreferences {{ theme: {}, enable_element_detection: {}, element_find_timeout: {}, "
        "fallback_to_coordinates: {}, smart_actions: SmartActionDefaults {{ enabled: {}, "
        "window_control_on_state_match: {}, dock_on_running: {}, dock_on_focused: {}, "
        "toggle_on_state_match: {}, menu_on_disabled: {} }}, show_run_notifications: {}, "
        "notification_lead_minutes: {}, show_schedule_warning: {}, show_mini_player: {}, "
        "keystroke_grouping_threshold: {} }}",
        debug_quoted(p.theme), boolean_text(p.enable_element_detection), p.element_find_timeout,
        boolean_text(p.fallback_to_coordinates), boolean_text(s.enabled),
        debug_quoted(s.window_control_on_state_match), debug_quoted(s.dock_on_running),
        debug_quoted(s.dock_on_focused), debug_quoted(s.toggle_on_state_match),
        debug_quoted(s.menu_on_disabled), boolean_text(p.show_run_notifications), p.notification_lead_minutes,
        boolean_text(p.show_schedule_warning), boolean_text(p.show_mini_player),
        float_text(p.keystroke_grouping_threshold));
}

}  // namespace pelliquart
