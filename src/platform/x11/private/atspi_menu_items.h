// The menu item under a point in a menu that has popped up, read from the application that shows the menu.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/private/atspi_bus.h"

namespace pelliquart::platform::x11::atspi {

// A menu item that shows, and where.
struct PlacedMenuItem {
    ObjectRef item;
    Extents extents;  // on the screen
};

// The showing menu items of the applications of process `owner`, with their places. The application picks
// them itself in one call where it can: a walk over the bus would cost a call per element, and a menu may
// close at the button's release.
std::vector<PlacedMenuItem> showing_menu_items(std::int32_t owner, const std::vector<ObjectRef>& apps);

// The showing menu item of the application whose frame holds the point; of several, the smallest.
std::optional<ObjectRef> menu_item_at(Point point, std::int32_t owner, const std::vector<ObjectRef>& apps);

}  // namespace pelliquart::platform::x11::atspi
