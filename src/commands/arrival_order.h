// Runs the tasks of one command strictly one after another, in the order their calls arrived at the
// dispatcher, whatever order the workers pick them up in. A task waiting for its turn holds no thread.
// At the process's exit the calls already accepted can be run to their end, and the order can be closed so
// that no waiting task is left holding a turn that a destroyed task would hand on.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pelliquart {

class ArrivalOrder {
  public:
    // Taken by the dispatcher, on the main thread, when the call arrives.
    std::uint64_t take_ticket() {
        std::lock_guard lock(mutex_);
        return issued_++;
    }

    // Resumes once every earlier ticket has finished: true, or false when the order was closed first (the
    // task then does no work and only finishes its ticket).
    asio::awaitable<bool> wait_turn(std::uint64_t ticket) {
        std::shared_ptr<Wakeup> wakeup;
        {
            std::lock_guard lock(mutex_);
            if (closed_) co_return false;
            if (ticket == next_) co_return true;
            // Room for one message: the wake-up may be sent before the receive below starts.
            wakeup = std::make_shared<Wakeup>(co_await asio::this_coro::executor, 1);
            waiting_[ticket] = wakeup;
        }
        auto [error, unused] =
            co_await wakeup->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
        (void)unused;
        co_return !error;
    }

    // Passes the turn to the next ticket; called exactly once per ticket, in ticket order while the order is
    // open (once closed, in any order).
    void finish(std::uint64_t ticket) {
        std::shared_ptr<Wakeup> next;
        {
            std::lock_guard lock(mutex_);
            ++finished_;
            if (!closed_) {
                next_ = ticket + 1;
                auto found = waiting_.find(next_);
                if (found != waiting_.end()) {
                    next = std::move(found->second);
                    waiting_.erase(found);
                }
            }
        }
        all_finished_.notify_all();
        if (next) next->try_send(asio::error_code{}, 0);
    }

    // Blocks the caller until every ticket taken so far has finished, or until `deadline`: true when all
    // have. The tasks must be able to run meanwhile (their pools not stopped).
    bool wait_until_finished(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return all_finished_.wait_until(lock, deadline, [this] { return finished_ == issued_; });
    }

    // Whether a ticket taken so far has not finished yet.
    bool has_unfinished() {
        std::lock_guard lock(mutex_);
        return finished_ != issued_;
    }

    // Ends the order for good: every task waiting for its turn resumes without one, and so does every later
    // task. Call it before the pools that run the tasks stop, so that no waiting task's frame is destroyed
    // while the order still means to wake it.
    void close() {
        std::vector<std::shared_ptr<Wakeup>> woken;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            for (auto& [ticket, wakeup] : waiting_)
                woken.push_back(std::move(wakeup));
            waiting_.clear();
        }
        // Closed rather than cancelled: a task that registered but has not started its receive yet finds the
        // channel closed when it does.
        for (auto& wakeup : woken)
            wakeup->close();
    }

    // Finishes its ticket when dropped, also when the task ends early or fails.
    class Turn {
      public:
        Turn(ArrivalOrder& order, std::uint64_t ticket) : order_(&order), ticket_(ticket) {}
        Turn(Turn&& other) noexcept : order_(std::exchange(other.order_, nullptr)), ticket_(other.ticket_) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (order_ != nullptr) order_->finish(ticket_);
        }

      private:
        ArrivalOrder* order_;
        std::uint64_t ticket_;
    };

  private:
    using Wakeup = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

    std::mutex mutex_;
    std::condition_variable all_finished_;
    std::uint64_t issued_ = 0;
    std::uint64_t finished_ = 0;
    std::uint64_t next_ = 0;
    bool closed_ = false;
    std::map<std::uint64_t, std::shared_ptr<Wakeup>> waiting_;
};

}  // namespace pelliquart
