// Runs the tasks of one command strictly one after another, in the order their calls arrived at the
// dispatcher, whatever order the workers pick them up in. A task waiting for its turn holds no thread.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace pelliquart {

class ArrivalOrder {
  public:
    // Taken by the dispatcher, on the main thread, when the call arrives.
    std::uint64_t take_ticket() {
        std::lock_guard lock(mutex_);
        return issued_++;
    }

    // Resumes once every earlier ticket has finished.
    asio::awaitable<void> wait_turn(std::uint64_t ticket) {
        std::shared_ptr<Wakeup> wakeup;
        {
            std::lock_guard lock(mutex_);
            if (ticket == next_) co_return;
            // Room for one message: the wake-up may be sent before the receive below starts.
            wakeup = std::make_shared<Wakeup>(co_await asio::this_coro::executor, 1);
            waiting_[ticket] = wakeup;
        }
        co_await wakeup->async_receive(asio::use_awaitable);
    }

    // Passes the turn to the next ticket; called exactly once per ticket, in ticket order.
    void finish(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        next_ = ticket + 1;
        auto found = waiting_.find(next_);
        if (found == waiting_.end()) return;
        found->second->try_send(asio::error_code{}, 0);
        waiting_.erase(found);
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
    std::uint64_t issued_ = 0;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::shared_ptr<Wakeup>> waiting_;
};

}  // namespace pelliquart
