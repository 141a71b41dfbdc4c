// A virtual clock for code that waits on several threads: time stands still while any thread that takes part
// is running, and moves to the next deadline only once every one of them waits. So a run's countdown, its
// playback and its intervals play out on exact virtual times, whatever the machine's speed.
//
// The test's own thread drives the clock and takes no part: it acts (a command, a check) while everything
// else waits. An action that blocks, such as a resume that waits for the end of an entry, runs on a thread
// started with spawn().
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "runs/run_clock.h"

namespace pelliquart::testing {

class SteppedClock final : public runs::RunClock, public platform::Clock {
  public:
    using Duration = platform::Clock::Duration;
    using TimePoint = platform::Clock::TimePoint;

    ~SteppedClock() override;

    TimePoint now() const override;
    void wait(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> deadline) override;
    void notify_all() override;
    void thread_starting() override;
    void thread_ended() override;
    // A wait that only time ends.
    void sleep_for(Duration duration) override;

    // Lets every taking part thread run until it waits, moving the time from deadline to deadline up to
    // `until`; the time is then `until`.
    void run_until(TimePoint until);
    void run_for(Duration duration) { run_until(now() + duration); }
    // Lets every thread run until it waits, without moving the time.
    void settle();

    // Runs `body` on a thread that takes part; joined by join_spawned() or the destructor.
    void spawn(std::function<void()> body);
    void join_spawned();

  private:
    struct Waiter {
        std::optional<TimePoint> deadline;
        bool woken = false;
    };
    void settle_locked(std::unique_lock<std::mutex>& inner);

    mutable std::mutex mutex_;
    std::condition_variable waiters_changed_;  // wakes waiting threads
    std::condition_variable driver_changed_;   // wakes the driving thread
    TimePoint now_{};
    std::list<Waiter*> waiting_;
    int taking_part_ = 0;
    std::vector<std::thread> spawned_;
};

}  // namespace pelliquart::testing
