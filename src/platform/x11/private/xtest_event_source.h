// Input synthesis through the XTEST extension.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/x11/private/connection.h"

namespace pelliquart::platform::x11 {

std::unique_ptr<EventSource> make_xtest_event_source(std::shared_ptr<XConnection> connection);

}  // namespace pelliquart::platform::x11
