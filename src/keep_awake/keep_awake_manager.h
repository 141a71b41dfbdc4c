// Keep-awake: one request at a time holds the display-sleep assertion and/or moves the pointer a little at an
// interval, until it is stopped or its duration ends. The manager lives as long as the process; the task of
// a request holds the shared state, never the manager.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "keep_awake/power_assertion.h"
#include "keep_awake/random_source.h"
#include "model/keep_awake_records.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelliquart::keep_awake {

struct KeepAwakeServices {
    std::shared_ptr<platform::Platform> platform;  // pointer, main display and power assertion
    std::shared_ptr<platform::Clock> clock;        // monotonic: the deadline and the pause of a movement
    std::shared_ptr<RandomSource> random;
    std::function<std::chrono::system_clock::time_point()> wall_clock;  // the start time the status shows
    // Sends an event to the pages; a failure is of no concern to keep-awake.
    std::function<void(std::string_view event, std::string_view payload_json)> emit;
    // Waits without holding a thread (of `clock`'s time).
    std::function<asio::awaitable<void>(platform::Clock::Duration)> wait;
    asio::any_io_executor executor;  // where the task of a request runs
};

class KeepAwakeManager {
  public:
    explicit KeepAwakeManager(KeepAwakeServices services);

    std::expected<void, std::string> start(const KeepAwakeConfig& config);
    std::expected<void, std::string> stop();
    // The application is quitting: ends the request under way like a stop, except that the assertion's
    // release is sent without waiting for the screen-saver service's answer.
    void stop_for_exit();
    KeepAwakeStatus status() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

// Seconds as a duration of the monotonic clock, saturating at its largest value instead of overflowing.
platform::Clock::Duration saturating_seconds(std::uint64_t seconds);

}  // namespace pelliquart::keep_awake
