// A stop that comes once a clock reaches a deadline, or sooner with another stop: for work that looks at a
// stop token as it goes (a capture, between its calls into an application) and has to end by a time, however
// long it would otherwise run.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/clock.h"

namespace pelliquart::automation {

class DeadlineStop {
  public:
    // Starts the thread that watches the clock; throws std::system_error when the system refuses a thread.
    DeadlineStop(platform::Clock& clock, platform::Clock::TimePoint deadline, std::stop_token sooner = {});
    // Ends and joins the watching thread.
    ~DeadlineStop();
    DeadlineStop(const DeadlineStop&) = delete;
    DeadlineStop& operator=(const DeadlineStop&) = delete;

    // Stopped once the clock has reached the deadline or `sooner` was stopped.
    std::stop_token token() const { return source_.get_token(); }

  private:
    struct Forward {
        std::stop_source to;
        void operator()() { to.request_stop(); }
    };
    void watch(std::stop_token end);

    platform::Clock& clock_;
    const platform::Clock::TimePoint deadline_;
    std::stop_source source_;
    std::stop_callback<Forward> sooner_;
    std::mutex mutex_;
    std::condition_variable_any woken_;
    std::jthread watcher_;  // last: it reads the members above, and is stopped and joined first
};

}  // namespace pelliquart::automation
