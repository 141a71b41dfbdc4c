// Moving the pointer and clicking once, outside any playback. Both work in every engine state as long as the
// input trust is there.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "automation/automation_result.h"
#include "automation/manager.h"

namespace pelliquart::automation {

std::expected<AutomationResult, std::string> move_mouse(Manager& manager, double x, double y);

// Either coordinate absent: the click lands where the pointer is now.
std::expected<AutomationResult, std::string> left_click(Manager& manager, std::optional<double> x,
                                                        std::optional<double> y);

}  // namespace pelliquart::automation
