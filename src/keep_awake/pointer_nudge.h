// One keep-awake movement: the pointer goes a few points away on the main display and comes back after a
// short pause. Never leaves the pointer elsewhere once the return was posted.
#pragma once

#include <expected>
#include <string>

#include "keep_awake/random_source.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelliquart::keep_awake {

inline constexpr std::string_view keep_awake_target = "pelliquart_lib::keep_awake";

// Where a movement of `distance` points at `angle` (radians) from `origin` lands: each offset rounded half
// away from zero, the result held inside the main display's width and height (its origin is not used).
platform::Point nudge_target(platform::Point origin, platform::Rect main_display, double angle,
                             double distance);

// Makes one movement with a distance drawn from [1, distance_bound); the bound must be at least 1. The pause
// (30 to 79 ms) blocks the calling thread on `clock`.
std::expected<void, std::string> nudge_pointer(platform::Platform& platform, platform::Clock& clock,
                                               RandomSource& random, double distance_bound);

}  // namespace pelliquart::keep_awake
