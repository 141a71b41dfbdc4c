// The listen-only capture through the RECORD extension.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11 {

// Captures the device events of the display of `poster`, leaving out what `poster` itself synthesises;
// `stack`, on that display, tells at each press which window takes it.
std::expected<std::unique_ptr<InputCapture>, std::string> open_record_capture(
    std::shared_ptr<XConnection> poster, std::shared_ptr<WindowStack> stack);

}  // namespace pelliquart::platform::x11
