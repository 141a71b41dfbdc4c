#include "runs/run_outbox.h"

#include <utility>

namespace pelliquart::runs {

RunOutbox::RunOutbox(Deliver deliver) : deliver_(std::move(deliver)) {
    thread_ = std::thread([this] { deliver_loop(); });
}

RunOutbox::~RunOutbox() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RunOutbox::post(RunPost post) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(post));
        wake = idle_;
    }
    // A delivering thread takes the next post without being woken; waking costs the sender a system call.
    if (wake) changed_.notify_all();
}

void RunOutbox::deliver_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        idle_ = true;
        changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        idle_ = false;
        if (queue_.empty()) return;  // closing, and everything is delivered
        RunPost next = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            deliver_(next);
        } catch (...) {
            // A failure to emit or to post is ignored; the run goes on.
        }
        lock.lock();
    }
}

}  // namespace pelliquart::runs
