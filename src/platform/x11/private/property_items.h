// The numbers other clients put in a window's 32-bit properties, taken as what the X protocol says they are:
// any client may set any value, so none of them is trusted to be small, positive or meaningful.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace pelliquart::platform::x11 {

// One item of a 32-bit property as the server holds it: Xlib hands each over as a long, sign-extended on a
// 64-bit machine, so that 0xffffffff would otherwise come back as -1 or as 2^64 - 1.
inline std::uint32_t card32(unsigned long item) {
    return static_cast<std::uint32_t>(item & 0xffffffffUL);
}

// The process a _NET_WM_PID item names: nothing for 0, nor for a number past what a process id can be (it
// would turn negative as one).
inline std::optional<std::int32_t> pid_item(unsigned long item) {
    const auto value = card32(item);
    if (value == 0 || value > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The most a window measures across: X sizes are 16-bit.
inline constexpr int largest_window_side = 65535;

// A _GTK_FRAME_EXTENTS item (left, right, top, bottom): a side wider than any window is cut to that, so that
// sums of the sides stay far inside an int; whether the border fits its window is for whoever uses it.
inline std::array<int, 4> frame_extents_items(const std::array<unsigned long, 4>& items) {
    std::array<int, 4> sides{};
    for (std::size_t side = 0; side < sides.size(); ++side)
        sides[side] = static_cast<int>(std::min<std::uint32_t>(card32(items[side]), largest_window_side));
    return sides;
}

}  // namespace pelliquart::platform::x11
