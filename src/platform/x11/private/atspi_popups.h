// Menus and lists as they pop up: those in a window of their own, told by the X server, and pop-overs drawn
// inside their window, told by the accessibility bus; each read with the items it shows as it maps.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <stop_token>

#include "platform/accessibility.h"
#include "platform/x11/private/atspi_bus.h"
#include "platform/x11/private/atspi_readings.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11::atspi {

// What reading a pop-up asks of the accessibility it is read for.
class PopupReader {
  public:
    // The element and its ancestors up to `lineage_length` levels, read through `readings`; nothing once
    // `cancel` is requested.
    virtual std::optional<DescribedElement> describe(ObjectRef element, int lineage_length,
                                                     Readings& readings, const std::stop_token& cancel) = 0;
    // What the window says of itself, its application's id included.
    virtual ScreenWindow screen_window(const ClientWindow& window) = 0;
    virtual WindowStack& window_stack() = 0;

  protected:
    ~PopupReader() = default;
};

// Follows the pop-ups over `display`, a connection of the watcher's own that it closes, for as long as the
// watcher lives; `reader` outlives it.
std::unique_ptr<PopupWatcher> watch_popups(PopupReader& reader, Display* display);

}  // namespace pelliquart::platform::x11::atspi
