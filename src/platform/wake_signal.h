// Cuts short the sleeps of a thread that waits in slices and looks at a flag between them, so that raising
// the flag takes effect at once rather than at the end of the slice. No lock: the waker moves a counter
// on, and a sleeper that names the value it saw before looking at the flag is woken by any later move.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pelliquart::platform {

class WakeSignal {
  public:
    // Read before looking at the flag, and handed to the sleep that follows.
    std::uint32_t seen() const { return moves_.load(std::memory_order_acquire); }
    // Wakes every sleep made with a value seen before this call.
    void wake();
    // Sleeps out `duration` of the machine's monotonic time, less if the signal has moved past `seen` or
    // moves meanwhile.
    void sleep_for(std::chrono::nanoseconds duration, std::uint32_t seen) const;

  private:
    std::atomic<std::uint32_t> moves_{0};
};

}  // namespace pelliquart::platform
