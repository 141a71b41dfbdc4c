// The callers that wait for the answer of work on a thread of its own: each caller's resumption (its
// coroutine and the executor it resumes on) is kept here, not by the thread, so that the run time can take
// every one back when it shuts down. A thread that ends after that finds nobody waiting: it never posts into
// a pool that is stopping and never destroys a caller's coroutine from outside the run time.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pelliquart {

class WaitingCallers {
  public:
    using Ticket = std::uint64_t;

    // One caller's resumption; the run time's own type knows how to answer it.
    class Caller {
      public:
        virtual ~Caller() = default;
    };

    // Keeps `caller` until its answer is delivered and gives its ticket. Once closed, keeps nothing and gives
    // the caller back.
    std::expected<Ticket, std::unique_ptr<Caller>> keep(std::unique_ptr<Caller> caller);

    // Hands the caller of `ticket` to `answer` and forgets it; answers false, calling nothing, when the
    // callers were taken back. `answer` runs under the lock that close() takes, so that no answer is on its
    // way into a pool once close() has returned: it must only post, never run the caller.
    template <class Answer>
    bool deliver(Ticket ticket, Answer&& answer) {
        std::lock_guard lock(mutex_);
        auto found = callers_.find(ticket);
        if (found == callers_.end()) return false;
        auto caller = std::move(found->second);
        callers_.erase(found);
        std::forward<Answer>(answer)(*caller);
        return true;
    }

    // Refuses further callers and gives back those still waiting; their owner destroys them when their
    // executors can take the unwinding of their coroutines.
    std::vector<std::unique_ptr<Caller>> close();

  private:
    mutable std::mutex mutex_;
    std::map<Ticket, std::unique_ptr<Caller>> callers_;
    Ticket next_ticket_ = 0;
    bool closed_ = false;
};

}  // namespace pelliquart
