/*
 * Turns recorded input events, and the accessibility details of the element under them, into short
 * readable step texts. Click texts go through click_summary. It relies on the action that
 * detect_element_action derived from an element's subrole, role and path, and hands each action to
 * a describer that quotes titles through shown_title. Key presses map a key code to a character
 * through a table built on first use, or else to a key name, and list the recorded modifiers in a
 * fixed display order. Moves, scrolls, drags and typed text have their own summaries. Every
 * coordinate shown is rounded to a whole number, and missing or non-finite values show as 0.
 */
#include "automation/step_text.h"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace pelliquart::automation {

// Cuts the title at its first tab, then drops leading and trailing spaces, CR and LF, so "
// Save\tCtrl+S" gives "Save". An empty or all-blank title gives an empty view. The result views
// the caller's storage, so that storage must outlive it.
std::string_view trimmed_title(std::string_view title) {
    constexpr std::string_view blanks = " \r\n";
    // With no tab, find returns npos and substr keeps the whole title.
    title = title.substr(0, title.find('\t'));
    const auto first = title.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The last non-blank is sure to exist here, because a first one was found.
    return title.substr(first, title.find_last_not_of(blanks) - first + 1);
}

// Collapses a title that repeats itself around one middle space. For "Open Open" (size 9, half 4,
// title[4] is a space, both halves "Open") the result is "Open". Titles of even length, titles
// shorter than 3, and titles whose halves differ come back trimmed but otherwise unchanged.
std::string_view shown_title(std::string_view title) {
    title = trimmed_title(title);
    const std::size_t half = title.size() / 2;
    if (title.size() < 3 || title.size() % 2 == 0 || title[half] != ' ') return title;
    if (title.substr(0, half) != title.substr(half + 1)) return title;
    return title.substr(0, half);
}

namespace {

using KeyChar = std::pair<std::uint32_t, char>;
// Pairs key codes with the unshifted character they type. Every code here is below 128, which the
// table in characters_by_code needs, since it is indexed directly by code. Several codes share one
// character.
constexpr std::array key_chars = {
    KeyChar{0, 'a'},   KeyChar{1, 's'},  KeyChar{2, 'd'},   KeyChar{3, 'f'},  KeyChar{4, 'h'},
    KeyChar{5, 'g'},   KeyChar{6, 'z'},  KeyChar{7, 'x'},   KeyChar{8, 'c'},  KeyChar{9, 'v'},
    KeyChar{11, 'b'},  KeyChar{12, 'q'}, KeyChar{13, 'w'},  KeyChar{14, 'e'}, KeyChar{15, 'r'},
    KeyChar{16, 'y'},  KeyChar{17, 't'}, KeyChar{31, 'o'},  KeyChar{32, 'u'}, KeyChar{34, 'i'},
    KeyChar{35, 'p'},  KeyChar{37, 'l'}, KeyChar{38, 'j'},  KeyChar{40, 'k'}, KeyChar{45, 'n'},
    KeyChar{46, 'm'},  KeyChar{18, '1'}, KeyChar{19, '2'},  KeyChar{20, '3'}, KeyChar{21, '4'},
    KeyChar{22, '6'},  KeyChar{23, '5'}, KeyChar{24, '='},  KeyChar{25, '9'}, KeyChar{26, '7'},
    KeyChar{27, '-'},  KeyChar{28, '8'}, KeyChar{29, '0'},  KeyChar{30, ']'}, KeyChar{33, '['},
    KeyChar{39, '\''}, KeyChar{41, ';'}, KeyChar{42, '\\'}, KeyChar{43, ','}, KeyChar{44, '/'},
    KeyChar{47, '.'},  KeyChar{49, ' '}, KeyChar{50, '`'},  KeyChar{65, '.'}, KeyChar{67, '*'},
    KeyChar{69, '+'},  KeyChar{75, '/'}, KeyChar{78, '-'},  KeyChar{81, '='}, KeyChar{82, '0'},
    KeyChar{83, '1'},  KeyChar{84, '2'}, KeyChar{85, '3'},  KeyChar{86, '4'}, KeyChar{87, '5'},
    KeyChar{88, '6'},  KeyChar{89, '7'}, KeyChar{91, '8'},  KeyChar{92, '9'},
};

using Shifted = std::pair<char, char>;
// Shifted partners for digits and punctuation. Letters are upper-cased separately in
// keycode_to_char, and characters with no entry here stay unchanged under Shift.
constexpr std::array shifted_chars = {
    Shifted{'1', '!'}, Shifted{'2', '@'},  Shifted{'3', '#'}, Shifted{'4', '$'}, Shifted{'5', '%'},
    Shifted{'6', '^'}, Shifted{'7', '&'},  Shifted{'8', '*'}, Shifted{'9', '('}, Shifted{'0', ')'},
    Shifted{'-', '_'}, Shifted{'=', '+'},  Shifted{'[', '{'}, Shifted{']', '}'}, Shifted{'\\', '|'},
    Shifted{';', ':'}, Shifted{'\'', '"'}, Shifted{',', '<'}, Shifted{'.', '>'}, Shifted{'/', '?'},
    Shifted{'`', '~'},
};

using KeyName = std::pair<std::uint32_t, std::string_view>;
// Names for keys that produce no character. The lookup is linear and the first match wins. Codes
// absent here become "Key N" in key_name, and two codes both read "Return".
constexpr std::array key_names = {
    KeyName{36, "Return"},
    KeyName{48, "Tab"},
    KeyName{51, "Delete"},
    KeyName{53, "Escape"},
    KeyName{71, "Clear"},
    KeyName{76, "Return"},
    KeyName{96, "F5"},
    KeyName{97, "F6"},
    KeyName{98, "F7"},
    KeyName{99, "F3"},
    KeyName{100, "F8"},
    KeyName{101, "F9"},
    KeyName{103, "F11"},
    KeyName{109, "F10"},
    KeyName{111, "F12"},
    KeyName{114, "Insert"},
    KeyName{115, "Home"},
    KeyName{116, "Page Up"},
    KeyName{117, "Forward Delete"},
    KeyName{118, "F4"},
    KeyName{119, "End"},
    KeyName{120, "F2"},
    KeyName{121, "Page Down"},
    KeyName{122, "F1"},
    KeyName{123, "Left Arrow"},
    KeyName{124, "Right Arrow"},
    KeyName{125, "Down Arrow"},
    KeyName{126, "Up Arrow"},
};

// The recorded name "cmd" stays in stored macros for the Command flag, which is the Super key here: the text
// names the key the user pressed.
using Display = std::pair<std::string_view, std::string_view>;
// The order of this array, not the order of the recorded names, sets the order in the text: names
// {"shift", "cmd"} show as "Super + Shift".
constexpr std::array modifier_display = {
    Display{"cmd", "Super"},   Display{"ctrl", "Ctrl"}, Display{"alt", "Alt"},
    Display{"shift", "Shift"}, Display{"fn", "Fn"},
};

bool has_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Step texts show whole points.
long long whole(double value) {
    // llround gives an unspecified result for NaN or infinity, so such values print as 0 instead.
    if (!std::isfinite(value)) return 0;
    return std::llround(value);
}

std::string single_quoted(std::string_view title) {
    // The title is trimmed and any doubled form collapsed before it is quoted.
    return fmt::format("'{}'", shown_title(title));
}

// Gives `without` when the element has no title, otherwise before + quoted title + after. A title
// "File" with "Open " and " menu" gives "Open 'File' menu". A present but empty title still takes
// the quoted form, "Open '' menu".
std::string titled_or(const ElementInfo& element, std::string_view without, std::string_view before,
                      std::string_view after) {
    if (!element.title) return std::string(without);
    return fmt::format("{}{}{}", before, single_quoted(*element.title), after);
}

// The first character in capitals by the Unicode rules (one character may become several), the rest as is.
std::string capitalise_first(std::string_view text) {
    if (text.empty()) return {};
    const char* begin = text.data();
    // When the first character runs to the end of the text, glib returns NULL, and the whole text
    // is then taken as that one character.
    const char* next = g_utf8_find_next_char(begin, begin + text.size());
    const auto first_length = next ? static_cast<gssize>(next - begin) : static_cast<gssize>(text.size());
    // Invalid UTF-8 at the start returns the text untouched rather than case-mapping stray bytes.
    if (!g_utf8_validate(begin, first_length, nullptr)) return std::string(text);
    // g_utf8_strup returns a newly allocated string, so it is copied and then released with
    // g_free. A first "ß" becomes "SS".
    gchar* upper = g_utf8_strup(begin, first_length);
    std::string result(upper);
    g_free(upper);
    result.append(text.substr(static_cast<std::size_t>(first_length)));
    return result;
}

// Splits at every occurrence of the separator and keeps empty parts, so the result always holds at
// least one element. "a..b" split on "." gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// Whether the untitled menu that holds the last entry of a path was opened on a control or a window rather
// than from a menu bar, a menu or a pop-up button: a context menu. Toolkits hang one below the control it was
// opened on, below the window, or below an untitled item of their own.
bool is_context_menu(const std::vector<std::string>& entries) {
    // The only caller passes at least two entries, so this starts at the last index. It walks back
    // over the untitled "AXMenu" and "AXMenuItem" entries just above the chosen entry. For
    // [AXWindow, AXMenu, Copy] the walk stops at AXWindow. That opener is not a menu role, so the
    // result is true.
    std::size_t above = entries.size() - 1;
    bool untitled_item = false;
    while (above > 0 && (entries[above - 1] == "AXMenu" || entries[above - 1] == "AXMenuItem")) {
        untitled_item = untitled_item || entries[above - 1] == "AXMenuItem";
        --above;
    }
    // When nothing but untitled menus and items lead to the entry, it counts as a context menu
    // only if one of them was an item. [AXMenu, Copy] gives false, and [AXMenuItem, AXMenu, Copy]
    // gives true.
    if (above == 0) return untitled_item;
    const std::string_view opener = entries[above - 1];
    // Drops a "[title]" suffix, so "AXMenuBarItem[Edit]" is compared as "AXMenuBarItem".
    const auto role = opener.substr(0, opener.find('['));
    return role != "AXMenuBar" && role != "AXMenuBarItem" && role != "AXMenuItem" &&
           role != "AXPopUpButton" && role != "AXMenuButton" && role != "AXMenu";
}

std::string coordinates_text(std::optional<double> x, std::optional<double> y) {
    // Each missing coordinate shows as 0, so with neither coordinate the text is "(0, 0)".
    return fmt::format("({}, {})", whole(x.value_or(0)), whole(y.value_or(0)));
}

// A long recording's steps take these texts by the ten thousand: each is written in one formatting, with no
// text of its own for its point.
long long whole_or_0(std::optional<double> value) {
    return whole(value.value_or(0));
}

}  // namespace

// The character table by key code, made once; 0 where a key has no character.
static const std::array<char, 128>& characters_by_code() {
    // The lambda runs only on the first call. C++ initialises a function-local static once, even
    // when several threads make that first call together.
    static const auto table = [] {
        std::array<char, 128> by_code{};
        for (const auto& [code, character] : key_chars)
            by_code[code] = character;
        return by_code;
    }();
    return table;
}

std::optional<char> keycode_to_char(std::uint32_t key_code, bool shift) {
    // The range check must come before indexing, and a zero entry marks a code with no character.
    if (key_code >= 128 || characters_by_code()[key_code] == 0) return std::nullopt;
    const char plain = characters_by_code()[key_code];
    if (!shift) return plain;
    // Shift upper-cases letters: code 0 gives 'a', or 'A' with Shift.
    if (plain >= 'a' && plain <= 'z') return static_cast<char>(plain - 'a' + 'A');
    // Digits and punctuation take their shifted partner, so code 18 gives '!' with Shift.
    for (const auto& [from, to] : shifted_chars) {
        if (from == plain) return to;
    }
    // Characters with no shifted partner, such as ' ', '*' or '+', are returned unchanged.
    return plain;
}

std::string key_name(std::uint32_t key_code) {
    // Code 36 gives "Return"; a code with no entry, such as 200, gives "Key 200".
    for (const auto& [code, name] : key_names) {
        if (code == key_code) return std::string(name);
    }
    return fmt::format("Key {}", key_code);
}

std::string click_label(std::string_view click_type) {
    if (click_type == "left") return "Left click";
    if (click_type == "right") return "Right click";
    if (click_type == "middle") return "Middle click";
    // For any other click type, the first ASCII letter is capitalised and " click" appended:
    // "double" gives "Double click", and "" gives " click".
    std::string label(click_type);
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z')
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label + " click";
}

// Removes every "AX" pair wherever it appears, not only at the start, and lower-cases ASCII
// capitals. "AXPopUpButton" gives "popupbutton".
std::string readable_role(std::string_view role) {
    std::string text;
    for (std::size_t index = 0; index < role.size();) {
        if (role.substr(index, 2) == "AX") {
            index += 2;
            continue;
        }
        const char c = role[index++];
        text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return text;
}

std::string_view category_display_name(ActionCategory category) {
    switch (category) {
        case ActionCategory::WindowControl:
            return "WindowControl";
        case ActionCategory::Dock:
            return "Dock";
        case ActionCategory::Menu:
            return "Menu";
        case ActionCategory::MenuExtra:
            return "MenuExtra";
        case ActionCategory::Toggle:
            return "Toggle";
        case ActionCategory::System:
            return "System";
        case ActionCategory::Generic:
            return "Generic";
    }
    // Reached only for a value outside the listed enumerators.
    return "Generic";
}

bool is_menu_extra(std::string_view text) {
    // Matches "MenuExtra" anywhere in the text, not only as a whole path entry.
    return text.find("MenuExtra") != std::string_view::npos;
}

// Checks run subrole first, then role, then path, and the first match wins, so a window button's
// subrole outranks its role. Only radio buttons get a target state, which is true. An element that
// matches nothing returns nullopt, and click_summary then describes it by role or by point.
std::optional<DetectedActionType> detect_element_action(const ElementInfo& element) {
    using enum ActionCategory;
    const auto detected = [](ActionCategory category, std::string action,
                             std::optional<bool> target_state = std::nullopt) {
        return DetectedActionType{category, std::move(action), target_state};
    };
    if (element.subrole) {
        const std::string& subrole = *element.subrole;
        if (subrole == "AXZoomButton") return detected(WindowControl, "maximize");
        if (subrole == "AXCloseButton") return detected(WindowControl, "close");
        if (subrole == "AXMinimizeButton") return detected(WindowControl, "minimize");
        if (subrole == "AXFullScreenButton") return detected(WindowControl, "fullscreen");
    }
    if (element.role) {
        const std::string& role = *element.role;
        if (role == "AXMenuItem") return detected(Menu, "menu_select");
        if (role == "AXMenuBarItem") {
            // A menu bar item counts as a menu extra when its path contains "MenuExtra"; otherwise
            // it opens an ordinary menu.
            if (element.path && is_menu_extra(*element.path)) return detected(MenuExtra, "menuextra_open");
            return detected(Menu, "menu_open");
        }
        if (role == "AXPopUpButton") return detected(Menu, "popup_open");
        if (role == "AXDockItem") return detected(Dock, "dock_app_launch");
        if (role == "AXCheckBox") return detected(Toggle, "toggle_checkbox");
        if (role == "AXSwitch") return detected(Toggle, "toggle_switch");
        if (role == "AXRadioButton") return detected(Toggle, "select_radio", true);
        if (role == "AXDisclosureTriangle") return detected(Toggle, "toggle_disclosure");
        if (role == "AXComboBox") return detected(Generic, "combobox_input");
        if (role == "AXSlider") return detected(Generic, "slider_adjust");
        if (role == "AXTabGroup") return detected(Generic, "tab_select");
        if (role == "AXToolbar" || role == "AXToolbarButton") return detected(Generic, "toolbar_click");
        if (role == "AXLink") return detected(Generic, "link_click");
        if (role == "AXTextField" || role == "AXTextArea") return detected(Generic, "text_input");
        if (role == "AXRow") return detected(Generic, "row_select");
    }
    // Reached only when neither subrole nor role matched. Paths shorter than five characters are
    // skipped.
    if (element.path && element.path->size() >= 5) {
        if (element.path->find("AXDockItem") != std::string::npos) return detected(Dock, "dock_app_launch");
        if (element.path->find("Control Center") != std::string::npos) {
            return detected(System, "controlcenter_toggle");
        }
    }
    return std::nullopt;
}

std::string describe_window_control(std::string_view word, const ElementInfo& element) {
    // Without a title the text is "Close window"; with one it is "Close 'Notes'".
    if (!element.title) return fmt::format("{} window", word);
    return fmt::format("{} {}", word, single_quoted(*element.title));
}

std::string describe_toggle(std::string_view kind, const ElementInfo& element) {
    if (!element.title) return fmt::format("Toggle {}", kind);
    return fmt::format("Toggle {} {}", single_quoted(*element.title), kind);
}

// Takes the last dot-separated part of the bundle id, or the part before it when the last is a
// generic word. So "org.example.editor.desktop" gives "Editor" and "Click 'Editor' on Dock". A
// bundle id that is just "app" keeps "app" and shows as "App". An empty name falls back to the
// title. If that too is empty, the text is "Click Dock item".
std::string describe_dock_click(const ElementInfo& element) {
    std::string name;
    if (element.app_bundle_id) {
        const auto parts = split(*element.app_bundle_id, ".");
        std::string chosen = parts.back();
        if (parts.size() > 1 &&
            (chosen == "app" || chosen == "helper" || chosen == "desktop" || chosen == "launcher")) {
            chosen = parts[parts.size() - 2];
        }
        name = capitalise_first(chosen);
    }
    if (name.empty() && element.title) name = *element.title;
    if (name.empty()) return "Click Dock item";
    return fmt::format("Click {} on Dock", single_quoted(name));
}

std::string describe_menu_select(const ElementInfo& element) {
    if (!element.title) return "Select menu item";
    if (element.path) {
        // Entries are split on " > ", so a path "AXMenuBarItem[View] > Zoom" with the title "Zoom"
        // gives the text "Select 'Zoom' from 'View' menu".
        const auto entries = split(*element.path, " > ");
        if (entries.size() >= 2) {
            std::string_view parent = entries[entries.size() - 2];
            // A titled entry ("AXMenuBarItem[View]", as the menus of Linux toolkits hang below the title
            // that opens them) names the menu by its title, not by the path's notation.
            if (const auto open = parent.find('['); open != std::string_view::npos && parent.ends_with(']')) {
                // For "AXMenuBarItem[View]", open is 13 and the size is 19, so the 4 characters
                // between the brackets give "View".
                parent = parent.substr(open + 1, parent.size() - open - 2);
            } else {
                if (is_context_menu(entries))
                    return fmt::format("Select {} from context menu", single_quoted(*element.title));
                // Strips repeated "AX" prefixes, so an untitled parent "AXMenu" is named "Menu".
                while (parent.starts_with("AX"))
                    parent.remove_prefix(2);
            }
            return fmt::format("Select {} from {} menu", single_quoted(*element.title),
                               single_quoted(parent));
        }
    }
    // Reached when there is no path or the path has only one entry.
    return fmt::format("Select {} from menu", single_quoted(*element.title));
}

std::string describe_generic_click(const ElementInfo& element, std::string_view label, double x, double y) {
    // The label and point appear only for untitled elements. A titled element without a role reads
    // "Click 'X'".
    if (!element.title) return fmt::format("{} at ({}, {})", label, whole(x), whole(y));
    if (!element.role) return fmt::format("Click {}", single_quoted(*element.title));
    return fmt::format("Click {} {}", single_quoted(*element.title), readable_role(*element.role));
}

std::string describe_scroll(double dx, double dy) {
    // Vertical wins only when strictly larger, so ties go to the horizontal checks. A positive dy
    // reads as down: dx 3 and dy -3 give "Scroll right", and 0, 0 gives "Scroll wheel".
    if (std::fabs(dy) > std::fabs(dx)) return dy > 0 ? "Scroll down" : "Scroll up";
    if (dx > 0) return "Scroll right";
    if (dx < 0) return "Scroll left";
    return "Scroll wheel";
}

std::string typing_summary(std::string_view text) {
    // The text goes in as given, without quotes or trimming.
    return fmt::format("Type {}", text);
}

std::string move_summary(std::optional<double> first_x, std::optional<double> first_y,
                         std::optional<double> last_x, std::optional<double> last_y, std::size_t count) {
    // A single move shows only its end point. Any other count, including 0, shows both the first
    // and the last point.
    if (count == 1) return fmt::format("Move mouse to ({}, {})", whole_or_0(last_x), whole_or_0(last_y));
    return fmt::format("Move mouse from ({}, {}) to ({}, {})", whole_or_0(first_x), whole_or_0(first_y),
                       whole_or_0(last_x), whole_or_0(last_y));
}

std::string other_summary(std::uint32_t event_type) {
    // These three event types share one fixed text; any other type is shown by number.
    if (event_type == 25 || event_type == 26 || event_type == 27) return "Other mouse button";
    return fmt::format("System event (type {})", event_type);
}

// Traces: code 8 with {"cmd"} gives "Press Super + C". Code 18 with {"shift"} gives "Type !". Code
// 36 with no modifiers gives "Press Return".
std::string key_press_summary(std::uint32_t key_code, const std::vector<std::string>& modifier_names) {
    std::vector<std::string_view> display;
    for (const auto& [recorded, shown] : modifier_display) {
        if (has_name(modifier_names, recorded)) display.push_back(shown);
    }
    const bool command_like = has_name(modifier_names, "ctrl") || has_name(modifier_names, "cmd") ||
                              has_name(modifier_names, "alt");
    const auto joined = [&] { return fmt::format("{}", fmt::join(display, " + ")); };
    const auto character = keycode_to_char(key_code, has_name(modifier_names, "shift"));
    if (!character) {
        if (display.empty()) return "Press " + key_name(key_code);
        return fmt::format("Press {} + {}", joined(), key_name(key_code));
    }
    std::string key_text(1, *character);
    // With Ctrl, Super or Alt held, a letter is shown capitalised as in a shortcut. With Shift the
    // letter is already upper-case.
    if (*character >= 'a' && *character <= 'z' && command_like) {
        key_text[0] = static_cast<char>(*character - 'a' + 'A');
    }
    if (display.empty() && *character == ' ') return "Press Space";
    if (display.empty()) return fmt::format("Type {}", *character);
    // Shift alone only changes the character typed, so it reads as typing rather than as a
    // combination.
    if (display.size() == 1 && display[0] == "Shift" && !command_like && !has_name(modifier_names, "fn")) {
        return fmt::format("Type {}", *character);
    }
    return fmt::format("Press {} + {}", joined(), key_text);
}

std::string click_summary(std::string_view click_type, std::optional<double> x, std::optional<double> y,
                          const ElementInfo* element) {
    // A non-left click on an element with a role reuses the left-click text. Its leading "Click"
    // is swapped for the label, and substr(5) keeps the space after it. A right click on link
    // "Docs" gives "Right click 'Docs' link". The inner call passes "left", so the recursion stops
    // after one level.
    if (click_type != "left" && element && element->role) {
        // A right click opens a menu on a control; it does not select, toggle or open what a left click on
        // it would: the text says which button pressed what.
        const std::string label = click_label(click_type);
        const std::string left = click_summary("left", x, y, element);
        if (left.starts_with("Click ")) return label + left.substr(5);
        // Left texts not starting with "Click ", such as "Toggle 'Wrap' checkbox", are rebuilt
        // from label, title and role instead.
        if (!element->title)
            return fmt::format("{} {} at {}", label, readable_role(*element->role), coordinates_text(x, y));
        return fmt::format("{} {} {}", label, single_quoted(*element->title), readable_role(*element->role));
    }
    // Left clicks, and other clicks on elements without a role, arrive here.
    const std::string label = click_label(click_type);
    const auto at_point = [&] { return fmt::format("{} at ({}, {})", label, whole_or_0(x), whole_or_0(y)); };
    // With no element the text is the label and point, e.g. "Left click at (10, 20)".
    if (!element) return at_point();
    if (element->detected_type) {
        const std::string& action = element->detected_type->action;
        if (action == "close") return describe_window_control("Close", *element);
        if (action == "minimize") return describe_window_control("Minimize", *element);
        if (action == "maximize") return describe_window_control("Maximize", *element);
        if (action == "fullscreen") return describe_window_control("Fullscreen", *element);
        if (action == "dock_app_launch") return describe_dock_click(*element);
        if (action == "menu_open") return titled_or(*element, "Open menu", "Open ", " menu");
        if (action == "menu_select") return describe_menu_select(*element);
        if (action == "menuextra_open")
            return titled_or(*element, "Click menu bar item", "Click ", " in menu bar");
        if (action == "toggle_checkbox") {
            // A toggle button is classed with check boxes, but the user saw a button.
            if (element->subrole == "AXToggle") return describe_toggle("button", *element);
            return describe_toggle("checkbox", *element);
        }
        if (action == "toggle_switch") return describe_toggle("switch", *element);
        if (action == "toggle_disclosure") return describe_toggle("disclosure", *element);
        if (action == "select_radio")
            return titled_or(*element, "Select radio button", "Select ", " radio button");
        if (action == "controlcenter_toggle") {
            return titled_or(*element, "Toggle Control Center item", "Toggle ", " in Control Center");
        }
        if (action == "popup_open") return titled_or(*element, "Open popup menu", "Open ", " popup");
        if (action == "combobox_input") return titled_or(*element, "Click combo box", "Click ", " combo box");
        if (action == "slider_adjust") return titled_or(*element, "Adjust slider", "Adjust ", " slider");
        if (action == "tab_select") return titled_or(*element, "Select tab", "Select ", " tab");
        if (action == "toolbar_click") {
            return titled_or(*element, "Click toolbar button", "Click ", " toolbar button");
        }
        if (action == "link_click") return titled_or(*element, "Click link", "Click ", " link");
        if (action == "text_input") return titled_or(*element, "Click text field", "Click ", " text field");
        if (action == "row_select") return titled_or(*element, "Select row", "Select ", " row");
        // An action with no text of its own falls back to the generic text, which shows
        // coordinates only for untitled elements.
        return describe_generic_click(*element, label, x.value_or(0), y.value_or(0));
    }
    // An element with no detected action is described by its role, or by its point when it has no
    // role either.
    if (element->role) {
        if (element->title)
            return fmt::format("Click {} {}", single_quoted(*element->title), readable_role(*element->role));
        return fmt::format("Click {} at {}", readable_role(*element->role), coordinates_text(x, y));
    }
    return at_point();
}

std::string drag_summary(std::string_view click_type, platform::Point from, platform::Point to,
                         const ElementInfo* element) {
    // A drag on a slider reads as a click at its starting point, which gives "Adjust 'Volume'
    // slider".
    if (element && element->detected_type && element->detected_type->action == "slider_adjust")
        return click_summary(click_type, from.x, from.y, element);
    // Only "right" gets its own word. Middle and other button drags read simply "Drag".
    return fmt::format("{} from ({}, {}) to ({}, {})", click_type == "right" ? "Right drag" : "Drag",
                       whole(from.x), whole(from.y), whole(to.x), whole(to.y));
}

}  // namespace pelliquart::automation
