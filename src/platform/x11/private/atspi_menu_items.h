// The menu item under a point in a menu that has popped up, read from the application that shows the menu,
// and the rows of a list that has popped up.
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

// The showing rows or items of a list that popped up in process `owner`, in the application's window that
// covers `area` (the pop-up's window on the screen), with their places; none where no window covers it.
std::vector<PlacedMenuItem> showing_list_items(std::int32_t owner, const std::vector<ObjectRef>& apps,
                                               const Extents& area);

// The showing items below a pop-over drawn inside its window (its menu items, rows or buttons), with their
// places.
std::vector<PlacedMenuItem> showing_items_below(const ObjectRef& popover);

// The showing items below the first of `candidates` whose frame covers `area` (a pop-up's window on the
// screen); none where none covers it.
std::vector<PlacedMenuItem> showing_items_in(const std::vector<ObjectRef>& candidates, const Extents& area);

// The showing menu item of the application whose frame holds the point; of several, the smallest.
std::optional<ObjectRef> menu_item_at(Point point, std::int32_t owner, const std::vector<ObjectRef>& apps);

}  // namespace pelliquart::platform::x11::atspi
