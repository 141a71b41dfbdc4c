// Input synthesis through the XTEST extension.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11 {

// `stack` reads through `connection`: a checked post looks at it and posts while the server is held for both.
std::unique_ptr<EventSource> make_xtest_event_source(std::shared_ptr<XConnection> connection,
                                                     std::shared_ptr<WindowStack> stack);

// Releases every key and button that a source of this connection holds down, then refuses every later post
// of any of its sources: see Platform::close_input.
void close_xtest_input(XConnection& connection);

}  // namespace pelliquart::platform::x11
