#include "platform/wake_signal.h"

#include <thread>

namespace pelliquart::platform {

void WakeSignal::wake() {
    {
        // Under the lock, so that a sleeper between its look at the counter and its wait cannot miss it.
        std::lock_guard lock(mutex_);
        moves_.fetch_add(1, std::memory_order_release);
    }
    moved_.notify_all();
}

void WakeSignal::sleep_for(std::chrono::nanoseconds duration, std::uint32_t seen) const {
    using Steady = std::chrono::steady_clock;
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // An absolute deadline on the steady clock: a wait cut short for any reason resumes for the time left.
    const auto deadline = Steady::now() + duration;
    std::unique_lock lock(mutex_);
    sleep_until_moved([] { return Steady::now(); }, deadline,
                      [&] { return moves_.load(std::memory_order_acquire) != seen; },
                      [&](Steady::time_point until) { moved_.wait_until(lock, until); },
                      [&](Steady::duration rest) {
                          lock.unlock();
                          std::this_thread::sleep_for(rest);
                          lock.lock();
                      });
}

}  // namespace pelliquart::platform
