// The menu item under a point in a menu that has popped up, read from the application that shows the menu.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/private/atspi_bus.h"

namespace pelliquart::platform::x11::atspi {

// The showing menu item of the application whose frame holds the point; of several, the smallest. The
// application picks its showing menu items itself in one call: a walk over the bus would cost a call per
// element, and the menu may close at the button's release.
std::optional<ObjectRef> menu_item_at(Point point, std::int32_t owner, const std::vector<ObjectRef>& apps);

}  // namespace pelliquart::platform::x11::atspi
