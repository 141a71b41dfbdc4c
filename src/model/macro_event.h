// Recorded input events: one MacroEvent per event of a recording, with the accessibility element under a
// click and what that element was recognised as. Stored as JSON text, exchanged with pages as JSON values.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/boxed_optional.h"
#include "model/click_type.h"
#include "model/json.h"
#include "model/read_error.h"
#include "model/record_fields.h"

namespace pelliquart {

enum class ActionCategory { WindowControl, Dock, Menu, MenuExtra, Toggle, System, Generic };

template <>
struct EnumTraits<ActionCategory> {
    static constexpr std::array<std::string_view, 7> names = {
        "window_control", "dock", "menu", "menu_extra", "toggle", "system", "generic"};
};

struct DetectedActionType {
    ActionCategory category = ActionCategory::Generic;
    std::string action;
    std::optional<bool> target_state;

    bool operator==(const DetectedActionType&) const = default;
};

template <>
struct RecordTraits<DetectedActionType> {
    static constexpr std::string_view expected = "struct DetectedActionType";
    static constexpr std::string_view arity = "struct DetectedActionType with 3 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        required("category", &DetectedActionType::category), required("action", &DetectedActionType::action),
        optional_left_out("targetState", &DetectedActionType::target_state));
};

struct ElementInfo {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> identifier;
    std::optional<std::string> app_bundle_id;
    std::optional<std::string> path;
    std::optional<DetectedActionType> detected_type;
    double original_x = 0.0;
    double original_y = 0.0;

    bool operator==(const ElementInfo&) const = default;
};

template <>
struct RecordTraits<ElementInfo> {
    static constexpr std::string_view expected = "struct ElementInfo";
    static constexpr std::string_view arity = "struct ElementInfo with 9 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        optional_null("role", &ElementInfo::role), optional_null("subrole", &ElementInfo::subrole),
        optional_null("title", &ElementInfo::title), optional_null("identifier", &ElementInfo::identifier),
        optional_null("appBundleId", &ElementInfo::app_bundle_id), optional_null("path", &ElementInfo::path),
        optional_left_out("detectedType", &ElementInfo::detected_type),
        required("originalX", &ElementInfo::original_x), required("originalY", &ElementInfo::original_y));
};

// The top-level window that an input went to (a click, a scroll step, a typing run), as the user saw it: its
// application, its title, where its drawn area began on the screen, its class and kind. Playback finds the
// window again by application, then title or kind, so that a click it cannot place on an element lands at the
// same place inside the window wherever that is now.
struct WindowInfo {
    std::optional<std::string> app_id;
    std::optional<std::string> title;
    double x = 0.0;
    double y = 0.0;
    std::optional<std::string> window_class = std::nullopt;  // absent in macros recorded before it was kept
    // The window's kind, as the platform's window list gives it ("normal", "dialog", ...), whether it was
    // transient for another window, and its role: what tells a dialog from the main window of its
    // application once its title changed. Absent in macros recorded before they were kept.
    std::optional<std::string> window_type = std::nullopt;
    std::optional<bool> transient = std::nullopt;
    std::optional<std::string> role = std::nullopt;

    bool operator==(const WindowInfo&) const = default;
};

template <>
struct RecordTraits<WindowInfo> {
    static constexpr std::string_view expected = "struct WindowInfo";
    static constexpr std::string_view arity = "struct WindowInfo with 4 elements";
    static constexpr bool array_form = true;
    // The array form has the four members it always had; the class and kind are kept in the object form only.
    static constexpr std::size_t array_length = 4;
    static constexpr auto fields = std::make_tuple(
        optional_left_out("appId", &WindowInfo::app_id), optional_left_out("title", &WindowInfo::title),
        required("x", &WindowInfo::x), required("y", &WindowInfo::y),
        optional_left_out("windowClass", &WindowInfo::window_class),
        optional_left_out("windowType", &WindowInfo::window_type),
        optional_left_out("transient", &WindowInfo::transient), optional_left_out("role", &WindowInfo::role));
};

struct MacroEvent {
    double time = 0.0;        // seconds since the recording started
    std::uint32_t type = 0;   // macOS event type number (1 left down, 10 key down, 22 scroll, ...)
    std::optional<double> x;  // global screen position in points
    std::optional<double> y;
    ClickType click_type;                   // "left", "right" or "middle"
    std::optional<std::uint32_t> key_code;  // macOS virtual key code
    Json flags;                             // modifier names as the recorder wrote them; null when absent
    std::optional<double> scroll_dx;
    std::optional<double> scroll_dy;
    std::optional<std::uint32_t> click_count;
    BoxedOptional<ElementInfo> element;
    // The window of a click, of a scroll step, and of the first key of a typing run (and of a key where the
    // keyboard moved to another window within the run); absent in macros recorded before it was kept.
    BoxedOptional<WindowInfo> window;

    bool operator==(const MacroEvent&) const = default;
};

template <>
struct RecordTraits<MacroEvent> {
    static constexpr std::string_view expected = "struct MacroEvent";
    static constexpr std::string_view arity = "struct MacroEvent with 11 elements";
    static constexpr bool array_form = true;
    // The array form has the eleven members it always had; the window is kept in the object form only.
    static constexpr std::size_t array_length = 11;
    static constexpr auto fields = std::make_tuple(
        required("time", &MacroEvent::time), required("type", &MacroEvent::type),
        optional_null("x", &MacroEvent::x), optional_null("y", &MacroEvent::y),
        optional_null("clickType", &MacroEvent::click_type), optional_null("keyCode", &MacroEvent::key_code),
        optional_null("flags", &MacroEvent::flags), optional_left_out("scrollDx", &MacroEvent::scroll_dx),
        optional_left_out("scrollDy", &MacroEvent::scroll_dy),
        optional_left_out("clickCount", &MacroEvent::click_count),
        optional_left_out("element", &MacroEvent::element), optional_left_out("window", &MacroEvent::window));
};

std::expected<std::vector<MacroEvent>, ReadError> parse_macro_event_json(std::string_view text);
std::string write_macro_events_json(const std::vector<MacroEvent>& events);
std::expected<std::vector<MacroEvent>, ReadError> macro_event_from_value(const Json& value);
Json macro_events_to_value(const std::vector<MacroEvent>& events);
Json element_info_to_value(const ElementInfo& element);
Json detected_action_to_value(const DetectedActionType& detected);
std::optional<ActionCategory> match_action_category(std::string_view name);

// Records own everything they hold, so a copy shares nothing with its source.
inline MacroEvent clone_macro_event(const MacroEvent& event) {
    return event;
}
inline ElementInfo clone_element_info(const ElementInfo& element) {
    return element;
}

}  // namespace pelliquart
