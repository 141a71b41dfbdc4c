// Opens the accessibility trees of the running applications over AT-SPI2, with the X display telling which
// application's window lies on top at a point.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/accessibility.h"

namespace pelliquart::platform::x11 {

// `display_name` empty: the display that $DISPLAY names.
std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name = {});

}  // namespace pelliquart::platform::x11
