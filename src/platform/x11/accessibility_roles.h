// How AT-SPI roles read as the AX role names that recordings store. Pure tables: no AT-SPI, no X11.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelliquart::platform::x11 {

// What besides its own role decides how an element reads: some AT-SPI roles stand for several AX roles.
struct RoleContext {
    std::string_view role = {};         // the AT-SPI role name, for example "push button"
    std::string_view parent_role = {};  // the parent's AT-SPI role name; empty when unknown
    bool multi_line = false;            // a text that holds several lines
    bool expandable = false;            // a toggle that opens and closes a part of the view
    bool editable = false;              // a combo box into which the user can type
};

// The AX role, for example "AXButton"; "AXUnknown" for a role that has no AX counterpart.
std::string ax_role(const RoleContext& context);
// The AX subrole where AT-SPI tells one apart (a password field, a dialog, a tab).
std::optional<std::string> ax_subrole(std::string_view atspi_role);

// The identifier that names an application: its reverse-DNS id when it has one, else its window class, else
// the name of its executable. Empty inputs count as missing.
std::optional<std::string> choose_application_id(std::string_view reverse_dns_id,
                                                 std::string_view window_class,
                                                 std::string_view executable_name);

}  // namespace pelliquart::platform::x11
