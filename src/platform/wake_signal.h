// Cuts short the sleeps of a thread that waits in slices and looks at a flag between them, so that raising
// the flag takes effect at once rather than at the end of the slice. The waker moves a counter on, and a
// sleeper that names the value it saw before looking at the flag is woken by any later move. Every sleep
// sleeps: a wait that returns early for no reason, or fails outright, is followed by a plain sleep, so no
// caller (a playback at real-time priority least of all) can be left spinning.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
    mutable std::mutex mutex_;
    mutable std::condition_variable moved_;
};

// 1 ms: the longest plain sleep after a wait that returned early without a move; a move during it is seen at
// its end.
inline constexpr std::chrono::milliseconds unwoken_wait_rest{1};

// One sleep until `deadline` or until `moved()` holds, apart from what it waits on: `wait(until)` blocks
// until woken or `until` and may return early for any reason; `rest(duration)` blocks for that long without
// being woken. `now()` reads the clock that `deadline` belongs to.
template <class Now, class TimePoint, class Moved, class Wait, class Rest>
void sleep_until_moved(Now now, TimePoint deadline, Moved moved, Wait wait, Rest rest) {
    while (!moved()) {
        if (now() >= deadline) return;
        wait(deadline);
        if (moved()) return;
        const auto left = deadline - now();
        if (left <= decltype(left)::zero()) return;
        // Early and unmoved: a spurious wake, or a wait that failed at once and would fail again.
        rest(std::min<decltype(left)>(left, unwoken_wait_rest));
    }
}

}  // namespace pelliquart::platform
