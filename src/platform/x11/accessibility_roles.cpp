/*
 * Maps AT-SPI role names to macOS accessibility role and subrole names, and picks an application
 * identifier. ax_role first settles the cases that depend on context (parent role, expandable,
 * editable, multi-line), then looks the role up in role_table, falling back to "AXUnknown".
 * ax_subrole looks only in subrole_table.
 */
#include "platform/x11/accessibility_roles.h"

#include <array>
#include <utility>

namespace pelliquart::platform::x11 {
namespace {

using RoleRow = std::pair<std::string_view, std::string_view>;

// AT-SPI role names (as atspi_role_get_name writes them) to AX roles. Covers what GTK, Qt, Firefox, Chromium
// and WebKit expose for things a user clicks, and the containers that show in element paths.
constexpr std::array role_table = {
    RoleRow{"push button", "AXButton"},
    RoleRow{"push button menu", "AXMenuButton"},
    RoleRow{"toggle button", "AXCheckBox"},
    RoleRow{"check box", "AXCheckBox"},
    RoleRow{"radio button", "AXRadioButton"},
    RoleRow{"menu item", "AXMenuItem"},
    RoleRow{"check menu item", "AXMenuItem"},
    RoleRow{"radio menu item", "AXMenuItem"},
    RoleRow{"tearoff menu item", "AXMenuItem"},
    RoleRow{"menu bar", "AXMenuBar"},
    RoleRow{"popup menu", "AXMenu"},
    RoleRow{"combo box", "AXPopUpButton"},
    RoleRow{"slider", "AXSlider"},
    RoleRow{"scroll bar", "AXScrollBar"},
    RoleRow{"spin button", "AXIncrementor"},
    RoleRow{"page tab", "AXRadioButton"},
    RoleRow{"page tab list", "AXTabGroup"},
    RoleRow{"tool bar", "AXToolbar"},
    RoleRow{"link", "AXLink"},
    RoleRow{"text", "AXTextField"},
    RoleRow{"entry", "AXTextField"},
    RoleRow{"password text", "AXTextField"},
    RoleRow{"editbar", "AXTextField"},
    RoleRow{"autocomplete", "AXComboBox"},
    RoleRow{"terminal", "AXTextArea"},
    RoleRow{"document text", "AXTextArea"},
    RoleRow{"table row", "AXRow"},
    RoleRow{"list item", "AXRow"},
    RoleRow{"tree item", "AXRow"},
    RoleRow{"table cell", "AXCell"},
    RoleRow{"column header", "AXCell"},
    RoleRow{"row header", "AXCell"},
    RoleRow{"table column header", "AXCell"},
    RoleRow{"table row header", "AXCell"},
    RoleRow{"list", "AXList"},
    RoleRow{"list box", "AXList"},
    RoleRow{"table", "AXTable"},
    RoleRow{"tree", "AXOutline"},
    RoleRow{"tree table", "AXOutline"},
    RoleRow{"application", "AXApplication"},
    RoleRow{"frame", "AXWindow"},
    RoleRow{"window", "AXWindow"},
    RoleRow{"dialog", "AXWindow"},
    RoleRow{"alert", "AXWindow"},
    RoleRow{"file chooser", "AXWindow"},
    RoleRow{"font chooser", "AXWindow"},
    RoleRow{"color chooser", "AXColorWell"},
    RoleRow{"date editor", "AXDateField"},
    RoleRow{"label", "AXStaticText"},
    RoleRow{"static", "AXStaticText"},
    RoleRow{"accelerator label", "AXStaticText"},
    RoleRow{"caption", "AXStaticText"},
    RoleRow{"heading", "AXHeading"},
    RoleRow{"image", "AXImage"},
    RoleRow{"icon", "AXImage"},
    RoleRow{"desktop icon", "AXImage"},
    RoleRow{"progress bar", "AXProgressIndicator"},
    RoleRow{"level bar", "AXLevelIndicator"},
    RoleRow{"scroll pane", "AXScrollArea"},
    RoleRow{"split pane", "AXSplitGroup"},
    RoleRow{"document web", "AXWebArea"},
    RoleRow{"document frame", "AXWebArea"},
    RoleRow{"tool tip", "AXHelpTag"},
    RoleRow{"panel", "AXGroup"},
    RoleRow{"filler", "AXGroup"},
    RoleRow{"section", "AXGroup"},
    RoleRow{"grouping", "AXGroup"},
    RoleRow{"form", "AXGroup"},
    RoleRow{"paragraph", "AXGroup"},
    RoleRow{"block quote", "AXGroup"},
    RoleRow{"article", "AXGroup"},
    RoleRow{"landmark", "AXGroup"},
    RoleRow{"header", "AXGroup"},
    RoleRow{"footer", "AXGroup"},
    RoleRow{"status bar", "AXGroup"},
    RoleRow{"info bar", "AXGroup"},
    RoleRow{"notification", "AXGroup"},
    RoleRow{"viewport", "AXGroup"},
    RoleRow{"layered pane", "AXGroup"},
    RoleRow{"root pane", "AXGroup"},
    RoleRow{"glass pane", "AXGroup"},
    RoleRow{"internal frame", "AXGroup"},
    RoleRow{"option pane", "AXGroup"},
    RoleRow{"canvas", "AXGroup"},
    RoleRow{"drawing area", "AXGroup"},
    RoleRow{"embedded", "AXGroup"},
    RoleRow{"calendar", "AXGroup"},
    RoleRow{"separator", "AXSplitter"},
};

// Subroles refine the role from role_table: "dialog" is AXWindow there and AXDialog here, and
// "toggle button" is AXCheckBox there and AXToggle here.
constexpr std::array subrole_table = {
    RoleRow{"password text", "AXSecureTextField"},
    RoleRow{"dialog", "AXDialog"},
    RoleRow{"alert", "AXDialog"},
    RoleRow{"file chooser", "AXDialog"},
    RoleRow{"font chooser", "AXDialog"},
    RoleRow{"page tab", "AXTabButton"},
    RoleRow{"toggle button", "AXToggle"},
};

// Linear scan in which the first row whose key matches wins, so a later row with the same key
// would never be reached.
std::string_view lookup(const auto& table, std::string_view key) {
    for (const auto& [from, to] : table) {
        if (from == key) return to;
    }
    // An empty view means no row; no table row maps to an empty name, so callers can treat empty
    // as missing.
    return {};
}

}  // namespace

std::string ax_role(const RoleContext& context) {
    // A menu is what opens from a menu bar title or a submenu entry; the user clicks it as an item. Qt makes
    // the menu bar's titles menu items.
    if (context.role == "menu") return context.parent_role == "menu bar" ? "AXMenuBarItem" : "AXMenuItem";
    // Checked before the table, which would otherwise give AXMenuItem for these.
    if (context.role == "menu item" && context.parent_role == "menu bar") return "AXMenuBarItem";
    // An expandable toggle becomes a disclosure triangle instead of the table's AXCheckBox;
    // ax_subrole still answers AXToggle for it, since it sees only the role name.
    if (context.role == "toggle button" && context.expandable) return "AXDisclosureTriangle";
    // An editable combo box takes typing, so it is AXComboBox instead of the table's
    // AXPopUpButton.
    if (context.role == "combo box" && context.editable) return "AXComboBox";
    // Multi-line text and entry fields become AXTextArea; single-line ones fall through to the
    // table's AXTextField.
    if ((context.role == "text" || context.role == "entry") && context.multi_line) return "AXTextArea";
    const auto role = lookup(role_table, context.role);
    // A name outside both the special cases and the table, an empty one included, gives AXUnknown
    // rather than nothing.
    return role.empty() ? std::string("AXUnknown") : std::string(role);
}

std::optional<std::string> ax_subrole(std::string_view atspi_role) {
    const auto subrole = lookup(subrole_table, atspi_role);
    // Any name outside the table's seven rows answers nothing.
    if (subrole.empty()) return std::nullopt;
    return std::string(subrole);
}

std::optional<std::string> choose_application_id(std::string_view reverse_dns_id,
                                                 std::string_view window_class,
                                                 std::string_view executable_name) {
    // Tried in order: the reverse-DNS id, then the window class, then the executable name. The
    // first non-empty one wins, so an empty id with class "Gimp" gives "Gimp" even when an
    // executable name is present.
    for (const auto candidate : {reverse_dns_id, window_class, executable_name}) {
        if (!candidate.empty()) return std::string(candidate);
    }
    // With all three empty the application is left unnamed.
    return std::nullopt;
}

}  // namespace pelliquart::platform::x11
