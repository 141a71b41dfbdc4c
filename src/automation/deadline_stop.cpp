#include "automation/deadline_stop.h"

#include <algorithm>
#include <chrono>

namespace pelliquart::automation {
namespace {

// How often the clock is looked at again while the deadline is farther: the machine's clock has come just
// that far by the end of a wait, but a clock of its own time may move in jumps.
constexpr std::chrono::milliseconds look_again{10};

}  // namespace

DeadlineStop::DeadlineStop(platform::Clock& clock, platform::Clock::TimePoint deadline,
                           std::stop_token sooner)
    : clock_(clock),
      deadline_(deadline),
      sooner_(std::move(sooner), Forward{source_}),
      watcher_([this](std::stop_token end) { watch(std::move(end)); }) {}

DeadlineStop::~DeadlineStop() {
    watcher_.request_stop();
    if (watcher_.joinable()) watcher_.join();
}

void DeadlineStop::watch(std::stop_token end) {
    const auto stopped = source_.get_token();
    while (!end.stop_requested() && !stopped.stop_requested()) {
        const auto left = deadline_ - clock_.now();
        if (left <= platform::Clock::Duration::zero()) {
            source_.request_stop();
            return;
        }
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, end, std::min<platform::Clock::Duration>(left, look_again),
                        [] { return false; });
    }
}

}  // namespace pelliquart::automation
