// The time source of the store's time stamps and ages; tests pass their own.
#pragma once

#include <chrono>
#include <functional>

namespace pelliquart {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

inline std::chrono::system_clock::time_point system_now() {
    return std::chrono::system_clock::now();
}

}  // namespace pelliquart
