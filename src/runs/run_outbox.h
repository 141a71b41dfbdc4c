// Delivers a run's posts on a thread of its own, in the order they were handed over, so that the thread that
// plays a macro or answers a command never waits for the pages or the notification service.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "runs/run_post.h"

namespace pelliquart::runs {

class RunOutbox {
  public:
    using Deliver = std::function<void(const RunPost&)>;

    // `deliver` runs on the outbox's thread, one post at a time; what it throws is dropped.
    explicit RunOutbox(Deliver deliver);
    // Delivers what is still queued, then joins the thread.
    ~RunOutbox();
    RunOutbox(const RunOutbox&) = delete;
    RunOutbox& operator=(const RunOutbox&) = delete;

    // Queues a post and returns at once.
    void post(RunPost post);

  private:
    void deliver_loop();

    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RunPost> queue_;
    bool closing_ = false;
    bool idle_ = false;  // the delivering thread waits for a post
    std::thread thread_;
};

}  // namespace pelliquart::runs
