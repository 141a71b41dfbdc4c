// Threads for long blocking work (a playback, a wait on another party), each started on demand and joined by
// this owner: finished ones when the next starts, the rest when the owner closes.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pelliquart {

class OwnThreads {
  public:
    OwnThreads() = default;
    ~OwnThreads() { join_all(); }
    OwnThreads(const OwnThreads&) = delete;
    OwnThreads& operator=(const OwnThreads&) = delete;

    std::expected<void, std::string> start(std::move_only_function<void()> body);

    // Refuses further threads and joins every thread started. The work must have been told to end first.
    void join_all();

    // Refuses further threads, joins those that have finished and lets the rest run on unjoined, for work
    // that the process does not wait for at its exit; answers how many were left running. Their bodies must
    // reach nothing that ends before the process does.
    std::size_t abandon_unfinished();

    std::size_t running() const;

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reap_finished();

    mutable std::mutex mutex_;
    std::list<Entry> entries_;
    bool closed_ = false;
};

}  // namespace pelliquart
