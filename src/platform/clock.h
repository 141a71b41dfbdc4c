// The monotonic clock that timing code reads and sleeps on, so that tests can run it on virtual time.
#pragma once

#include <chrono>

namespace pelliquart::platform {

class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Blocks the calling thread for `duration` (of this clock's time).
    virtual void sleep_for(Duration duration) = 0;
};

// The machine's steady clock; sleeping really sleeps.
class SteadyClock final : public Clock {
  public:
    TimePoint now() const override;
    void sleep_for(Duration duration) override;
};

}  // namespace pelliquart::platform
