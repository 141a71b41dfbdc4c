// Tells how far a running recording has come: about once a second, on a thread of its own, the number of
// events recorded so far. The capture never waits for it; the count is read without a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/wake_signal.h"

namespace pelliquart::automation {

class RecordingProgress {
  public:
    using Count = std::function<std::size_t()>;
    using Report = std::function<void(std::size_t event_count)>;

    // 1 s: the pages show the count beside the recording's elapsed seconds, which move once a second.
    static constexpr std::chrono::seconds period{1};

    // Starts the thread; std::system_error when it cannot be started.
    RecordingProgress(platform::Clock& clock, Count count, Report report);
    // As stop().
    ~RecordingProgress();
    RecordingProgress(const RecordingProgress&) = delete;
    RecordingProgress& operator=(const RecordingProgress&) = delete;

    // Ends the reports at once and joins the thread, so that no report follows the return; on the thread
    // itself (from a report) it only ends them.
    void stop();

  private:
    void run();

    platform::Clock& clock_;
    Count count_;
    Report report_;
    std::atomic<bool> stopping_{false};
    platform::WakeSignal wake_;
    std::thread thread_;
};

}  // namespace pelliquart::automation
