// The monotonic clock that timing code reads and sleeps on, so that tests can run it on virtual time.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/wake_signal.h"

namespace pelliquart::platform {

class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Blocks the calling thread for `duration` (of this clock's time).
    virtual void sleep_for(Duration duration) = 0;
    // As sleep_for, ending early once `wake` has moved past `seen` where this clock's time is the machine's;
    // a clock of its own time sleeps out the whole duration.
    virtual void sleep_unless_woken(Duration duration, const WakeSignal& wake, std::uint32_t seen) {
        (void)wake;
        (void)seen;
        sleep_for(duration);
    }
};

// The machine's steady clock; sleeping really sleeps.
class SteadyClock final : public Clock {
  public:
    TimePoint now() const override;
    void sleep_for(Duration duration) override;
    void sleep_unless_woken(Duration duration, const WakeSignal& wake, std::uint32_t seen) override;
};

}  // namespace pelliquart::platform
