/*
 * Checks, through tables of cases, how AT-SPI role names turn into AX role strings and subroles,
 * and how an application id is chosen from its candidate names. Each test loops over its cases,
 * marks each with SCOPED_TRACE so a failure names its case, and compares the function's answer
 * with the expected one.
 */
#include "platform/x11/accessibility_roles.h"

#include <gtest/gtest.h>

namespace pelliquart::platform::x11 {
namespace {

// The role alone does not settle the answer: "toggle button" reads as AXCheckBox but as
// AXDisclosureTriangle when expandable, and "menu" reads as AXMenuBarItem only under a "menu bar"
// parent, otherwise as AXMenuItem, even with no parent given. Unknown and empty roles both fall to
// AXUnknown.
TEST(AccessibilityRoles, ReadAsTheAxRolesOfTheStepTables) {
    struct Case {
        RoleContext context;
        std::string expected;
    };
    const Case cases[] = {
        {{.role = "push button"}, "AXButton"},
        {{.role = "check box"}, "AXCheckBox"},
        {{.role = "toggle button"}, "AXCheckBox"},
        {{.role = "toggle button", .expandable = true}, "AXDisclosureTriangle"},
        {{.role = "radio button"}, "AXRadioButton"},
        {{.role = "menu item"}, "AXMenuItem"},
        {{.role = "check menu item"}, "AXMenuItem"},
        {{.role = "radio menu item"}, "AXMenuItem"},
        // A menu opened from the menu bar is its title; a menu inside a menu is a submenu entry.
        {{.role = "menu", .parent_role = "menu bar"}, "AXMenuBarItem"},
        {{.role = "menu", .parent_role = "menu"}, "AXMenuItem"},
        {{.role = "menu"}, "AXMenuItem"},
        // Qt makes the menu bar's titles menu items.
        {{.role = "menu item", .parent_role = "menu bar"}, "AXMenuBarItem"},
        {{.role = "menu item", .parent_role = "popup menu"}, "AXMenuItem"},
        {{.role = "combo box"}, "AXPopUpButton"},
        {{.role = "combo box", .editable = true}, "AXComboBox"},
        {{.role = "text"}, "AXTextField"},
        {{.role = "entry"}, "AXTextField"},
        {{.role = "password text"}, "AXTextField"},
        {{.role = "text", .multi_line = true}, "AXTextArea"},
        {{.role = "entry", .multi_line = true}, "AXTextArea"},
        {{.role = "link"}, "AXLink"},
        {{.role = "slider"}, "AXSlider"},
        {{.role = "page tab list"}, "AXTabGroup"},
        {{.role = "tool bar"}, "AXToolbar"},
        {{.role = "list item"}, "AXRow"},
        {{.role = "table row"}, "AXRow"},
        {{.role = "tree item"}, "AXRow"},
        {{.role = "frame"}, "AXWindow"},
        {{.role = "dialog"}, "AXWindow"},
        {{.role = "application"}, "AXApplication"},
        {{.role = "panel"}, "AXGroup"},
        {{.role = "document web"}, "AXWebArea"},
        {{.role = "label"}, "AXStaticText"},
        {{.role = "no such role"}, "AXUnknown"},
        {{.role = ""}, "AXUnknown"},
    };
    for (const auto& test : cases) {
        // The parent is in the trace because cases such as "menu" share a role and differ only by
        // parent; cases that differ by a flag trace alike.
        SCOPED_TRACE(std::string(test.context.role) + " under " + std::string(test.context.parent_role));
        EXPECT_EQ(ax_role(test.context), test.expected);
    }
}

// A subrole is expected only for the listed roles; "push button" and "frame" expect no value at
// all rather than an empty string.
TEST(AccessibilityRoles, SubrolesOnlyWhereAtSpiTellsThemApart) {
    struct Case {
        std::string_view role;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"password text", "AXSecureTextField"}, {"dialog", "AXDialog"},  {"page tab", "AXTabButton"},
        {"push button", std::nullopt},          {"frame", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.role);
        EXPECT_EQ(ax_subrole(test.role), test.expected);
    }
}

// The cases expect the first non-empty candidate to win: with no reverse-DNS name, the class
// "Firefox" beats the executable "firefox-esr", and with all three empty there is no id.
TEST(AccessibilityRoles, ApplicationIdPrefersReverseDnsThenClassThenExecutable) {
    struct Case {
        std::string_view reverse_dns;
        std::string_view window_class;
        std::string_view executable;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"org.gnome.TextEditor", "Gnome-text-editor", "gnome-text-editor", "org.gnome.TextEditor"},
        {"", "Firefox", "firefox-esr", "Firefox"},
        {"", "", "xterm", "xterm"},
        {"", "", "", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.executable));
        EXPECT_EQ(choose_application_id(test.reverse_dns, test.window_class, test.executable), test.expected);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
