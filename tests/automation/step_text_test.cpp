/*
 * Pins the wording of recorded steps: key presses, US-layout characters, element clicks, drags,
 * scrolls, moves and other events. Most tests are tables of cases run in a loop, each traced by
 * its expected text so a failure names its row. Click texts take two calls in order:
 * detect_element_action classifies an ElementInfo, the result is stored in its detected_type, and
 * click_summary then builds the text from the element and that type. Coordinates pass in as
 * doubles and read back rounded, as 10.4 and 19.6 give (10, 20).
 */
#include "automation/step_text.h"

#include <gtest/gtest.h>

namespace pelliquart::automation {
namespace {

using Names = std::vector<std::string>;

// A key reads as "Type" with its character when no modifier but shift is held and the key yields
// one; any other modifier, or a key without a character, reads as "Press" with the modifier names
// joined by " + ". Shift still picks the character shown beside other modifiers: code 18 with
// shift and fn gives "Shift + Fn + !". A code with no name reads as "Key" and its number, as 57
// gives "Key 57".
TEST(StepText, KeyPressTexts) {
    struct Case {
        std::uint32_t key_code;
        Names names;
        std::string expected;
    };
    // Space differs by shift: unshifted it reads by name, "Press Space", while shifted it types a
    // blank, giving "Type" followed by two spaces; Tab with shift stays a press.
    const Case cases[] = {
        {0, {}, "Type a"},
        {0, {"shift"}, "Type A"},
        {0, {"alt"}, "Press Alt + A"},
        // The recorded "cmd" is the Super key on this desktop.
        {8, {"cmd", "shift"}, "Press Super + Shift + C"},
        {8, {"cmd"}, "Press Super + C"},
        {53, {"cmd"}, "Press Super + Escape"},
        // Display order is Super, Ctrl, Alt, Shift, Fn whatever the recorded order.
        {6, {"shift", "alt", "ctrl", "cmd"}, "Press Super + Ctrl + Alt + Shift + Z"},
        {49, {}, "Press Space"},
        {49, {"shift"}, "Type  "},
        {18, {"shift"}, "Type !"},
        {84, {"shift"}, "Type @"},  // keypad 2 shifts like the main 2
        {18, {"fn"}, "Press Fn + 1"},
        {18, {"shift", "fn"}, "Press Shift + Fn + !"},
        {123, {"fn"}, "Press Fn + Left Arrow"},
        {123, {}, "Press Left Arrow"},
        {36, {}, "Press Return"},
        {48, {"shift"}, "Press Shift + Tab"},
        {57, {}, "Press Key 57"},
        {122, {"ctrl"}, "Press Ctrl + F1"},
        {0, {"hyper", "caps"}, "Type a"},  // unknown names are not shown
    };
    for (const auto& test : cases) {
        // Traced by expected text, so a failing row is named in the output.
        SCOPED_TRACE(test.expected);
        EXPECT_EQ(key_press_summary(test.key_code, test.names), test.expected);
    }
}

// keycode_to_char maps a key code and shift state to the US-layout character, or to nullopt for
// codes that type none, such as 36 and 10; keypad codes such as 67, 69 and 83 are covered
// alongside the main block, 83 with shift giving '!' like the main row.
TEST(StepText, CharactersOfTheUsLayout) {
    struct Case {
        std::uint32_t key_code;
        bool shift;
        std::optional<char> expected;
    };
    const Case cases[] = {
        {0, false, 'a'},           {46, true, 'M'},           {29, true, ')'},          {27, true, '_'},
        {24, true, '+'},           {33, true, '{'},           {30, true, '}'},          {42, true, '|'},
        {41, true, ':'},           {39, true, '"'},           {43, true, '<'},          {47, true, '>'},
        {44, true, '?'},           {50, true, '~'},           {49, true, ' '},          {67, true, '*'},
        {69, true, '+'},           {65, false, '.'},          {92, false, '9'},         {83, true, '!'},
        {10, false, std::nullopt}, {36, false, std::nullopt}, {90, true, std::nullopt},
    };
    for (const auto& test : cases) {
        // Traced by code, since many expected values are nullopt and give no useful label.
        SCOPED_TRACE(test.key_code);
        EXPECT_EQ(keycode_to_char(test.key_code, test.shift), test.expected);
    }
}

// Builds an ElementInfo from the fields the step texts read; path and application default to none
// and detected_type is left unset, so tests set it themselves when click or drag text needs it.
ElementInfo element(std::optional<std::string> role, std::optional<std::string> subrole,
                    std::optional<std::string> title, std::optional<std::string> path = std::nullopt,
                    std::optional<std::string> app = std::nullopt) {
    ElementInfo info;
    info.role = std::move(role);
    info.subrole = std::move(subrole);
    info.title = std::move(title);
    info.path = std::move(path);
    info.app_bundle_id = std::move(app);
    return info;
}

// Each case checks detection and click text together. Window controls name the window by its
// quoted title, or "window" without one. A title of a word, one blank and that word again reads
// once ("7 7" gives '7'); other repeats and two blanks stay. Titles lose outer blanks and anything
// from a tab on. A menu item's menu is the title of the bar item or menu above it in the path; a
// bare AXMenu under the menu bar or under a titled item reads 'Menu', and an item alone reads
// "from menu".
TEST(StepText, DetectionAndClickTexts) {
    using enum ActionCategory;
    struct Case {
        ElementInfo info;
        std::optional<DetectedActionType> detected;
        std::string text;
    };
    // Dock items without a title use the last dot-separated part of the bundle id with its first
    // letter upper-cased, even past ASCII ('straße' gives 'Straße'); a title wins when present,
    // and with neither the text is "Click Dock item". A path through an AXDockItem counts as a
    // Dock launch, and a Control Center window in the path turns a button click into a toggle.
    // readable_role drops the AX prefix and lower-cases, so an untitled AXGroup reads "Click group
    // at (10, 20)"; a role without that exact prefix stays as written.
    const Case cases[] = {
        {element("AXButton", "AXCloseButton", "Untitled"), DetectedActionType{WindowControl, "close", {}},
         "Close 'Untitled'"},
        {element("AXButton", "AXCloseButton", {}), DetectedActionType{WindowControl, "close", {}},
         "Close window"},
        {element("AXButton", "AXZoomButton", {}), DetectedActionType{WindowControl, "maximize", {}},
         "Maximize window"},
        {element("AXButton", "AXMinimizeButton", "Doc"), DetectedActionType{WindowControl, "minimize", {}},
         "Minimize 'Doc'"},
        {element("AXButton", "AXFullScreenButton", {}), DetectedActionType{WindowControl, "fullscreen", {}},
         "Fullscreen window"},
        {element("AXButton", {}, "OK"), std::nullopt, "Click 'OK' button"},
        // A name that holds the control's text twice reads once; other repeats stay.
        {element("AXButton", {}, "7 7"), std::nullopt, "Click '7' button"},
        {element("AXButton", {}, "Save as Save"), std::nullopt, "Click 'Save as Save' button"},
        {element("AXButton", {}, "7  7"), std::nullopt, "Click '7  7' button"},
        {element("AXCheckBox", {}, "Bold Bold"), DetectedActionType{Toggle, "toggle_checkbox", {}},
         "Toggle 'Bold' checkbox"},
        {element("AXButton", {}, {}), std::nullopt, "Click button at (10, 20)"},
        {element({}, {}, {}), std::nullopt, "Left click at (10, 20)"},
        {element("AXMenuItem", {}, "Save", "AXMenuBar > AXMenu > AXMenuItem[Save]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Save' from 'Menu' menu"},
        {element("AXMenuItem", {}, "Save", "AXMenuItem[Save]"), DetectedActionType{Menu, "menu_select", {}},
         "Select 'Save' from menu"},
        // Below the title that opens it, the item's menu is named by that title.
        {element("AXMenuItem", {}, "Line Numbers",
                 "AXWindow[Editor] > AXMenuBar > AXMenuBarItem[View] > AXMenuItem[Line Numbers]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Line Numbers' from 'View' menu"},
        {element("AXMenuItem", {}, {}), DetectedActionType{Menu, "menu_select", {}}, "Select menu item"},
        // A context menu is no menu of a title: it hangs below the control it was opened on, the window, or
        // an untitled item; never read as "from 'MenuItem' menu". The blank a name keeps before its shortcut
        // goes.
        {element("AXMenuItem", {}, "Select All ",
                 "AXWindow[Editor] > AXTextArea > AXMenu > AXMenuItem[Select All ]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Select All' from context menu"},
        {element("AXMenuItem", {}, "Select All\tCtrl+A",
                 "AXTextArea > AXMenu > AXMenuItem[Select All\tCtrl+A]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Select All' from context menu"},
        {element("AXMenuItem", {}, "Select All ",
                 "AXApplication[editor] > AXMenuItem > AXMenuItem[Select All ]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Select All' from context menu"},
        {element("AXMenuItem", {}, "Paste",
                 "AXApplication[editor] > AXWindow[Editor] > AXMenu > AXMenuItem[Paste]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Paste' from context menu"},
        {element("AXMenuItem", {}, "Line Numbers ",
                 "AXMenuBar > AXMenuBarItem[Options] > AXMenu[Options] > AXMenuItem[Line Numbers ]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Line Numbers' from 'Options' menu"},
        {element("AXMenuItem", {}, "Bold", "AXMenuItem[Format] > AXMenu > AXMenuItem[Bold]"),
         DetectedActionType{Menu, "menu_select", {}}, "Select 'Bold' from 'Menu' menu"},
        {element("AXMenuBarItem", {}, "File", "AXMenuBar > AXMenuBarItem[File]"),
         DetectedActionType{Menu, "menu_open", {}}, "Open 'File' menu"},
        {element("AXMenuBarItem", {}, "Wi-Fi", "AXMenuBar > MenuExtra"),
         DetectedActionType{MenuExtra, "menuextra_open", {}}, "Click 'Wi-Fi' in menu bar"},
        {element("AXPopUpButton", {}, "Size"), DetectedActionType{Menu, "popup_open", {}},
         "Open 'Size' popup"},
        {element("AXCheckBox", {}, "Bold"), DetectedActionType{Toggle, "toggle_checkbox", {}},
         "Toggle 'Bold' checkbox"},
        // A toolkit's toggle button is classed with check boxes; the text names the button the user saw.
        {element("AXCheckBox", "AXToggle", "togglebutton"), DetectedActionType{Toggle, "toggle_checkbox", {}},
         "Toggle 'togglebutton' button"},
        {element("AXCheckBox", "AXToggle", {}), DetectedActionType{Toggle, "toggle_checkbox", {}},
         "Toggle button"},
        {element("AXSwitch", {}, {}), DetectedActionType{Toggle, "toggle_switch", {}}, "Toggle switch"},
        {element("AXRadioButton", {}, "Large"), DetectedActionType{Toggle, "select_radio", true},
         "Select 'Large' radio button"},
        {element("AXDisclosureTriangle", {}, {}), DetectedActionType{Toggle, "toggle_disclosure", {}},
         "Toggle disclosure"},
        {element("AXComboBox", {}, "Font"), DetectedActionType{Generic, "combobox_input", {}},
         "Click 'Font' combo box"},
        {element("AXSlider", {}, {}), DetectedActionType{Generic, "slider_adjust", {}}, "Adjust slider"},
        {element("AXTabGroup", {}, "Tabs"), DetectedActionType{Generic, "tab_select", {}},
         "Select 'Tabs' tab"},
        {element("AXToolbarButton", {}, {}), DetectedActionType{Generic, "toolbar_click", {}},
         "Click toolbar button"},
        {element("AXLink", {}, "Home"), DetectedActionType{Generic, "link_click", {}}, "Click 'Home' link"},
        {element("AXTextArea", {}, {}), DetectedActionType{Generic, "text_input", {}}, "Click text field"},
        {element("AXButton", {}, " OK "), std::nullopt, "Click 'OK' button"},
        {element("AXTextField", {}, "Name"), DetectedActionType{Generic, "text_input", {}},
         "Click 'Name' text field"},
        {element("AXRow", {}, "Item"), DetectedActionType{Generic, "row_select", {}}, "Select 'Item' row"},
        {element("AXDockItem", {}, "Safari", {}, "com.apple.Safari"),
         DetectedActionType{Dock, "dock_app_launch", {}}, "Click 'Safari' on Dock"},
        {element("AXDockItem", {}, "Term", {}, "org.example.term.app"),
         DetectedActionType{Dock, "dock_app_launch", {}}, "Click 'Term' on Dock"},
        {element("AXDockItem", {}, "Notes", {}, "org.example."),
         DetectedActionType{Dock, "dock_app_launch", {}}, "Click 'Notes' on Dock"},
        {element("AXDockItem", {}, {}, {}, "org.example.straße"),
         DetectedActionType{Dock, "dock_app_launch", {}}, "Click 'Straße' on Dock"},
        {element("AXDockItem", {}, {}), DetectedActionType{Dock, "dock_app_launch", {}}, "Click Dock item"},
        {element("AXImage", {}, "Icon", "AXList > AXDockItem[Mail] > AXImage[Icon]"),
         DetectedActionType{Dock, "dock_app_launch", {}}, "Click 'Icon' on Dock"},
        {element("AXButton", {}, "Wi-Fi", "AXWindow[Control Center] > AXButton[Wi-Fi]"),
         DetectedActionType{System, "controlcenter_toggle", {}}, "Toggle 'Wi-Fi' in Control Center"},
        // A path shorter than 5 bytes is not read for the dock or Control Center rows.
        {element("AXGroup", {}, {}, "AXDo"), std::nullopt, "Click group at (10, 20)"},
        // Comparisons are exact: a lower-case role is no known role.
        {element("axbutton", {}, "OK"), std::nullopt, "Click 'OK' axbutton"},
    };
    // Taken by copy, not by reference, because the loop writes the detection into the case's
    // element.
    for (auto test : cases) {
        SCOPED_TRACE(test.text);
        const auto detected = detect_element_action(test.info);
        EXPECT_EQ(detected, test.detected);
        // click_summary reads the stored detected_type, so feeding it detection's own answer makes
        // a wrong detection show in both expectations.
        test.info.detected_type = detected;
        // Where a text includes the place, the press at 10.4, 19.6 shows rounded to (10, 20).
        EXPECT_EQ(click_summary("left", 10.4, 19.6, &test.info), test.text);
    }
}

// A right click opens a menu on a control: its step says it was a right click, never "Click text field", nor
// that it toggled or selected what a left click would have.
TEST(StepText, ClicksOfOtherButtonsSayWhichButton) {
    // Any button but left reads as its capitalized label with the element's title and role, never
    // the left click's action wording; an untitled element adds the place, and one without a role
    // gives only the place.
    struct Case {
        const char* click_type;
        ElementInfo info;
        std::string text;
    };
    const Case cases[] = {
        {"right", element("AXTextArea", {}, {}), "Right click text field"},
        {"right", element("AXTextField", {}, "Name"), "Right click 'Name' text field"},
        {"right", element("AXButton", {}, "OK"), "Right click 'OK' button"},
        {"right", element("AXButton", {}, {}), "Right click button at (10, 20)"},
        {"right", element("AXCheckBox", {}, "Bold"), "Right click 'Bold' checkbox"},
        {"right", element("AXMenuItem", {}, "Save ", "AXMenuBar > AXMenuBarItem[File] > AXMenuItem[Save ]"),
         "Right click 'Save' menuitem"},
        {"right", element("AXRow", {}, {}), "Right click row at (10, 20)"},
        {"right", element({}, {}, "Loose"), "Right click at (10, 20)"},
        {"middle", element("AXLink", {}, "Home"), "Middle click 'Home' link"},
        {"left", element("AXCheckBox", {}, "Bold"), "Toggle 'Bold' checkbox"},
    };
    for (auto test : cases) {
        SCOPED_TRACE(test.text);
        // Detection still runs, so the non-left texts hold even with a detected action stored.
        test.info.detected_type = detect_element_action(test.info);
        EXPECT_EQ(click_summary(test.click_type, 10.4, 19.6, &test.info), test.text);
    }
    // With no element at all the text is the label and the place.
    EXPECT_EQ(click_summary("right", 10.4, 19.6, nullptr), "Right click at (10, 20)");
}

// Scroll direction follows the signs: a non-zero horizontal amount wins, even when both are equal
// as (3, 3) shows, negative reading left; otherwise a positive vertical amount reads down and
// negative up, and (0, 0) gives "Scroll wheel". click_label capitalizes a first letter and leaves
// a leading digit as it is. Missing coordinates read as 0, and 7.5 rounds to 8. other_summary
// names codes 25 and 27 as another mouse button and any other type by its number.
TEST(StepText, OtherStepTexts) {
    // The slider carries its detection and the button none; only the slider's left drag reads as
    // an adjustment, while the button's stays a plain drag.
    auto volume_slider = element("AXSlider", {}, "Volume");
    volume_slider.detected_type = detect_element_action(volume_slider);
    auto ok_button = element("AXButton", {}, "OK");
    struct Case {
        std::string actual;
        std::string expected;
    };
    // move_summary with equal start and end gives only the end; otherwise both, each coordinate
    // rounded, a missing one read as 0.
    const Case cases[] = {
        {describe_scroll(0, 3), "Scroll down"},
        {describe_scroll(0, -3), "Scroll up"},
        {describe_scroll(-2, 1), "Scroll left"},
        {describe_scroll(2, -1), "Scroll right"},
        {describe_scroll(0, 0), "Scroll wheel"},
        {drag_summary("left", {1300.4, 299.6}, {1500, 420}, nullptr), "Drag from (1300, 300) to (1500, 420)"},
        {drag_summary("right", {1, 2}, {30, 40}, nullptr), "Right drag from (1, 2) to (30, 40)"},
        {drag_summary("left", {1, 2}, {30, 40}, &volume_slider), "Adjust 'Volume' slider"},
        {drag_summary("left", {1, 2}, {30, 40}, &ok_button), "Drag from (1, 2) to (30, 40)"},
        {describe_scroll(3, 3), "Scroll right"},
        {click_label("other"), "Other click"},
        {click_label("9button"), "9button click"},
        {click_label("right"), "Right click"},
        {click_summary("middle", {}, 7.5, nullptr), "Middle click at (0, 8)"},
        {move_summary(1, 2, 1, 2, 1), "Move mouse to (1, 2)"},
        {move_summary(1.2, 2.7, 300.5, {}, 4), "Move mouse from (1, 3) to (301, 0)"},
        {other_summary(25), "Other mouse button"},
        {other_summary(27), "Other mouse button"},
        {other_summary(6), "System event (type 6)"},
        {typing_summary("hello"), "Type hello"},
        {readable_role("AXPopUpButton"), "popupbutton"},
        {describe_generic_click(element({}, {}, "Go"), "Left click", 1, 2), "Click 'Go'"},
        {key_name(76), "Return"},
        {key_name(200), "Key 200"},
    };
    // Each actual text was computed when the table was built, so a failure names the row only by
    // its two strings.
    for (const auto& test : cases)
        EXPECT_EQ(test.actual, test.expected);
}

}  // namespace
}  // namespace pelliquart::automation
