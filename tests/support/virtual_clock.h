// A clock for tests: time stands still until a sleep or the test moves it, so timing is exact and instant.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace pelliquart::testing {

class VirtualClock final : public platform::Clock {
  public:
    TimePoint now() const override;
    // Moves the time forward by `duration` at once, notes the sleep, then calls the sleep hook.
    void sleep_for(Duration duration) override;

    void advance(Duration duration);
    std::vector<Duration> sleeps() const;
    // Called after every sleep with the time it ended at, on the sleeping thread; lets a test act "during" a
    // wait.
    void on_sleep(std::function<void(TimePoint)> hook);

  private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::vector<Duration> sleeps_;
    std::function<void(TimePoint)> hook_;
};

}  // namespace pelliquart::testing
