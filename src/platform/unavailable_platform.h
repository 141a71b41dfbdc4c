// The platform when the desktop's services cannot be reached (no display to open): input is not trusted and
// every service answers why it is missing, so the engine reports a missing permission rather than failing
// to exist.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace pelliquart::platform {

std::unique_ptr<Platform> make_unavailable_platform(std::string reason);

}  // namespace pelliquart::platform
