// The real steady clock behind the Clock interface.
#include "platform/clock.h"

#include <thread>

namespace pelliquart::platform {

// Truncates the steady clock's reading to the interface's Duration unit.
Clock::TimePoint SteadyClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

void SteadyClock::sleep_for(Duration duration) {
    // A zero or negative duration returns at once without entering a sleep.
    if (duration <= Duration::zero()) return;
    std::this_thread::sleep_for(duration);
}

// Delegates to the signal, which ends early once its counter moves past seen.
void SteadyClock::sleep_unless_woken(Duration duration, const WakeSignal& wake, std::uint32_t seen) {
    wake.sleep_for(duration, seen);
}

}  // namespace pelliquart::platform
