// Time and waiting for a run: the monotonic now, waits that end at a deadline or as soon as the run's state
// changes, and the threads that wait. Every wait of a run goes through here, so that a stop can end any of
// them at once and tests can run a whole run on virtual time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/clock.h"

namespace pelliquart::runs {

class RunClock {
  public:
    using Duration = platform::Clock::Duration;
    using TimePoint = platform::Clock::TimePoint;

    virtual ~RunClock() = default;

    virtual TimePoint now() const = 0;

    // Releases `lock`, blocks until `deadline` has passed (never, when there is none) or until notify_all(),
    // and takes `lock` again. A caller checks its condition again after every return.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> deadline) = 0;

    // Ends every wait under way. Callers change the state they wait on under its lock first, so that no
    // waiter misses the change.
    virtual void notify_all() = 0;

    // A thread that will wait here is being started (called on the starting thread) or has ended (called
    // last on that thread). A virtual clock moves on only while every such thread waits.
    virtual void thread_starting() {}
    virtual void thread_ended() {}
};

// The machine's steady clock.
class SteadyRunClock final : public RunClock {
  public:
    TimePoint now() const override;
    void wait(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> deadline) override;
    void notify_all() override;

  private:
    std::condition_variable_any changed_;
};

}  // namespace pelliquart::runs
