/*
 * Implements the run clock on the machine's steady clock, with a single condition variable that
 * every wait blocks on and notify_all wakes.
 */
#include "runs/run_clock.h"

#include <chrono>

namespace pelliquart::runs {

RunClock::TimePoint SteadyRunClock::now() const {
    return std::chrono::steady_clock::now();
}

void SteadyRunClock::wait(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> deadline) {
    if (!deadline) {
        changed_.wait(lock);
        return;
    }
    changed_.wait_until(lock, *deadline);
}

void SteadyRunClock::notify_all() {
    changed_.notify_all();
}

}  // namespace pelliquart::runs
