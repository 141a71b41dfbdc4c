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

// The platform's raise_thread_priority, which needs no display: the calling thread's raised scheduling, held
// until the answer is destroyed on the same thread; nothing when the system allows none.
std::unique_ptr<RaisedThreadPriority> raise_calling_thread_priority();

}  // namespace pelliquart::platform::x11
