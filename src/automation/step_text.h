// The words of recorded steps: characters and names of keys, the summary of each kind of step, and what a
// click on an accessibility element was recognised as doing. Pure: reads its arguments, makes text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/macro_event.h"
#include "platform/input_event.h"

namespace pelliquart::automation {

// The character of a key of the US layout, shifted when `shift`; nothing for keys without one.
std::optional<char> keycode_to_char(std::uint32_t key_code, bool shift);
// "Return", "Left Arrow", "F5"...; "Key <code>" for keys the table does not name.
std::string key_name(std::uint32_t key_code);
// "Left click" for "left"; other click types read as themselves with a capital and " click".
std::string click_label(std::string_view click_type);
// An element's title as a recording keeps it and the search compares it: without the blanks around it, nor
// a shortcut after a tab. A menu item's name may keep its shortcut, or the blanks that stood before it
// ("Select All      ").
std::string_view trimmed_title(std::string_view title);
// An element's title as texts name it: trimmed, and where an accessible name holds the control's text twice,
// joined by a space (the toolkit takes it both from the control's own label and from the text that describes
// it), once: a calculator key reads "7 7", and is named "7"; the stored title, which the search matches,
// stays as the application gave it.
std::string_view shown_title(std::string_view title);
// AXPopUpButton -> popupbutton.
std::string readable_role(std::string_view role);
// WindowControl, Dock, Menu, MenuExtra, Toggle, System, Generic.
std::string_view category_display_name(ActionCategory category);
bool is_menu_extra(std::string_view text);

std::optional<DetectedActionType> detect_element_action(const ElementInfo& element);

std::string describe_window_control(std::string_view word, const ElementInfo& element);
std::string describe_toggle(std::string_view kind, const ElementInfo& element);
std::string describe_dock_click(const ElementInfo& element);
std::string describe_menu_select(const ElementInfo& element);
std::string describe_generic_click(const ElementInfo& element, std::string_view label, double x, double y);
std::string describe_scroll(double dx, double dy);

// Summaries of the step types.
std::string typing_summary(std::string_view text);
std::string move_summary(std::optional<double> first_x, std::optional<double> first_y,
                         std::optional<double> last_x, std::optional<double> last_y, std::size_t count);
std::string other_summary(std::uint32_t event_type);
std::string key_press_summary(std::uint32_t key_code, const std::vector<std::string>& modifier_names);
std::string click_summary(std::string_view click_type, std::optional<double> x, std::optional<double> y,
                          const ElementInfo* element);
// "Drag from (10, 20) to (300, 20)", "Right drag from ..." for the right button: a press that left the drag
// threshold before its release (a window moved by its title bar, a selection). A drag that adjusts a slider
// reads as the click on it does.
std::string drag_summary(std::string_view click_type, platform::Point from, platform::Point to,
                         const ElementInfo* element);

}  // namespace pelliquart::automation
