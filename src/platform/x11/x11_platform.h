// Opens the platform services on an X11 display (input through XTEST and RECORD, power through the session
// bus).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace pelliquart::platform::x11 {

// `display_name` empty: the display that $DISPLAY names.
std::expected<std::unique_ptr<Platform>, std::string> open_x11_platform(const std::string& display_name = {});

}  // namespace pelliquart::platform::x11
