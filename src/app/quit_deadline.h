// Bounds the time from the user's quit to the end of the process. Whatever is still under way once the limit
// passes (a search in another application, a stop still waiting for element captures, a call to a service
// that never answers) is left behind, and the process ends at once. Storage work is the one exception:
// cutting it off could lose the user's data, so it is waited for first, up to a limit of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pelliquart {

class QuitDeadline {
  public:
    struct Limits {
        std::chrono::milliseconds quit;     // from the quit to the end of the process
        std::chrono::milliseconds storage;  // from the quit, while storage work is still under way
    };

    // `storage_busy` answers whether storage work is under way (quickly: it is asked under a lock);
    // `end_process` ends the process with the status at once and never returns. Both are called on the
    // deadline's own thread.
    QuitDeadline(Limits limits, std::function<bool()> storage_busy,
                 std::function<void(int status)> end_process);
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

    // The quit: the countdown starts now. Later calls change nothing.
    void arm(int status);
    // No storage work is left: from now on the deadline no longer asks. Call before anything that
    // `storage_busy` reads goes away.
    void storage_ended();
    // The process has ended its work in time: the countdown stops.
    void disarm();

  private:
    void watch(std::chrono::steady_clock::time_point quit_at, int status);

    Limits limits_;
    std::function<bool()> storage_busy_;
    std::function<void(int)> end_process_;
    std::mutex mutex_;
    std::condition_variable disarmed_changed_;
    bool armed_ = false;
    bool disarmed_ = false;
    bool storage_ended_ = false;
    std::thread thread_;
};

}  // namespace pelliquart
