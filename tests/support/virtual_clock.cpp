// The virtual clock of the tests.
#include "support/virtual_clock.h"

namespace pelliquart::testing {

platform::Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// The time moves only on a positive duration, but every duration is recorded. The hook is copied
// under the lock and called after it is released, so it can call now() or advance() on the
// non-recursive mutex.
void VirtualClock::sleep_for(Duration duration) {
    std::function<void(TimePoint)> hook;
    TimePoint ended;
    {
        std::lock_guard lock(mutex_);
        if (duration > Duration::zero()) now_ += duration;
        sleeps_.push_back(duration);
        hook = hook_;
        ended = now_;
    }
    if (hook) hook(ended);
}

// No check on the sign: a negative duration moves the time back.
void VirtualClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
}

std::vector<platform::Clock::Duration> VirtualClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void VirtualClock::on_sleep(std::function<void(TimePoint)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

}  // namespace pelliquart::testing
