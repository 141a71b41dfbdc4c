// Which accessibility element lies under a screen point, described well enough to name a step after it and
// to find it again later. Reads the tree only; keeps nothing, logs nothing.
#pragma once

#include <optional>
#include <stop_token>

#include "model/macro_event.h"
#include "platform/accessibility.h"

namespace pelliquart::automation {

// Nothing when no element is there, the lookup is refused or `cancel` is requested; a missing or empty text
// leaves only its member absent. The point is kept exactly as given.
std::optional<ElementInfo> capture_element_at_point(platform::Accessibility& accessibility, double x,
                                                    double y, std::stop_token cancel = {});

}  // namespace pelliquart::automation
