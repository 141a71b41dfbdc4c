// The async run time: a worker pool for command tasks, a blocking pool for storage work, threads of their own
// for long blocking work, and timers. Long blocking work never runs on the worker pool, so that short
// commands such as a stop or a cancel always find a free worker.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/own_threads.h"
#include "runtime/waiting_callers.h"

namespace pelliquart {

// What the process's exit does with long work still running on a thread of its own: waits for it, or leaves
// it behind (work whose answer no one needs once the application quits, such as a request to a web site).
enum class AtExit { Join, Abandon };

struct RuntimeOptions {
    std::size_t worker_threads;
    std::size_t blocking_threads;
};

// Workers: four, whatever the number of cores. A command holds a worker only while it computes or waits
// briefly on the main thread, and long or blocking work goes elsewhere, so a few workers answer as soon as
// one per core would, without a thread per core standing idle. Blocking: storage work only; each call holds a
// database connection for its length, so a small bounded pool.
RuntimeOptions default_runtime_options();

// The error of a blocking call is the cause alone; callers say which task failed to join.
template <class Result>
using JoinResult = std::expected<Result, std::string>;

namespace detail {

template <class Work, class Result = std::invoke_result_t<Work&>>
JoinResult<Result> call_catching(Work& work) {
    try {
        if constexpr (std::is_void_v<Result>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string("task failed: ") + error.what());
    } catch (...) {
        return std::unexpected(std::string("task failed"));
    }
}

// Counts itself in `count` for as long as it lives: work that carries one is counted while it is queued or
// running, and no longer once it has run or was dropped unrun.
class Counted {
  public:
    explicit Counted(std::atomic<std::size_t>& count) : count_(&count) { count_->fetch_add(1); }
    Counted(Counted&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    Counted& operator=(Counted&&) = delete;
    ~Counted() {
        if (count_) count_->fetch_sub(1);
    }

  private:
    std::atomic<std::size_t>* count_;
};

// A caller of work on a thread of its own, answered by posting its result to the caller's executor.
template <class Handler, class Result>
class AnsweredCaller : public WaitingCallers::Caller {
  public:
    explicit AnsweredCaller(Handler handler)
        : executor_(asio::get_associated_executor(handler)), handler_(std::move(handler)) {}

    void answer(JoinResult<Result> result) {
        asio::post(executor_, [handler = std::move(handler_), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
        });
    }

  private:
    asio::associated_executor_t<Handler> executor_;
    Handler handler_;
};

}  // namespace detail

// A thread pool whose queued work can be destroyed, once its threads are stopped, at a moment its owner
// chooses rather than in the pool's destructor: the work may refer to objects that end before the pool.
class StoppablePool : public asio::thread_pool {
  public:
    using asio::thread_pool::thread_pool;
    void destroy_queued_work() { shutdown(); }
};

class Runtime {
  public:
    explicit Runtime(RuntimeOptions options = default_runtime_options());
    ~Runtime() { shutdown(); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor workers() { return worker_pool_.get_executor(); }
    asio::any_io_executor blocking() { return blocking_pool_.get_executor(); }

    // Starts a task on the worker pool; nobody waits for it. The task handles its own failures: anything it
    // throws is dropped here.
    void spawn(asio::awaitable<void> task) {
        asio::co_spawn(worker_pool_, std::move(task), [](std::exception_ptr) {});
    }

    // Runs a short blocking call (a database statement, a file) on the blocking pool and resumes the caller
    // on its own executor. The work travels as a plain function object, never as a coroutine's parameter or
    // capture: g++ 12 can destroy such a closure twice once the coroutine ends.
    template <class Work, class Result = std::invoke_result_t<Work&>>
    asio::awaitable<JoinResult<Result>> run_blocking(Work work) {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(JoinResult<Result>)>(
            [this](auto handler, Work work) {
                auto executor = asio::get_associated_executor(handler);
                auto shared_handler = std::make_shared<decltype(handler)>(std::move(handler));
                asio::post(blocking_pool_, [under_way = detail::Counted(blocking_under_way_),
                                            work = std::move(work), executor, shared_handler]() mutable {
                    auto result = detail::call_catching(work);
                    asio::post(executor, [shared_handler, result = std::move(result)]() mutable {
                        (*shared_handler)(std::move(result));
                    });
                });
            },
            asio::use_awaitable, std::move(work));
    }

    // Runs long blocking work on a thread of its own and resumes the caller on its executor when it ends.
    // Work started with AtExit::Abandon must own everything it reaches (capture by value): the caller's
    // coroutine is destroyed when the run time shuts down, while that work may still be running.
    template <class Work, class Result = std::invoke_result_t<Work&>>
    asio::awaitable<JoinResult<Result>> run_on_own_thread(Work work, AtExit at_exit = AtExit::Join) {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(JoinResult<Result>)>(
            [this, at_exit](auto handler, Work work) {
                using Caller = detail::AnsweredCaller<decltype(handler), Result>;
                auto kept = waiting_callers_->keep(std::make_unique<Caller>(std::move(handler)));
                if (!kept) {
                    static_cast<Caller&>(*kept.error())
                        .answer(JoinResult<Result>(std::unexpected(
                            std::string("Failed to start thread: the run time is shutting down"))));
                    return;
                }
                auto& threads = at_exit == AtExit::Join ? own_threads_ : abandonable_threads_;
                // The thread holds the list of waiting callers, never its caller: once the run time has
                // taken its callers back, an answer has nowhere to go and stays on this thread.
                auto started = threads.start(
                    [work = std::move(work), callers = waiting_callers_, ticket = *kept]() mutable {
                        auto result = detail::call_catching(work);
                        callers->deliver(ticket, [&result](WaitingCallers::Caller& caller) {
                            static_cast<Caller&>(caller).answer(std::move(result));
                        });
                    });
                if (!started) {
                    waiting_callers_->deliver(*kept, [&started](WaitingCallers::Caller& caller) {
                        static_cast<Caller&>(caller).answer(
                            JoinResult<Result>(std::unexpected(started.error())));
                    });
                }
            },
            asio::use_awaitable, std::move(work));
    }

    // Waits on the calling task's executor without holding a thread. Answers the timer's error when the wait
    // was cancelled.
    static asio::awaitable<std::error_code> sleep_for(std::chrono::steady_clock::duration duration) {
        asio::steady_timer timer(co_await asio::this_coro::executor, duration);
        auto [error] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        co_return error;
    }

    // Takes back every caller still waiting for long work, so that no thread of long work answers into a
    // pool from then on; stops both pools and destroys the work still queued on them (a task's frame with
    // what it holds), joins their threads, then joins the threads of long work, whose owners must have told
    // it to end, and last destroys the callers taken back.
    void shutdown();

    // The same for the process's exit, except that long work started with AtExit::Abandon and still running
    // is left behind, unjoined; answers how much was. That work reaches only what it owns and the list of
    // waiting callers it shares, so this run time may be destroyed while it runs.
    std::size_t shutdown_for_exit();

    std::size_t own_threads_running() const {
        return own_threads_.running() + abandonable_threads_.running();
    }

    // Blocking calls (storage work) queued or running now.
    std::size_t blocking_work_under_way() const { return blocking_under_way_.load(); }

  private:
    std::vector<std::unique_ptr<WaitingCallers::Caller>> stop_pools_and_join_own_threads();
    void end_waiting_callers(std::vector<std::unique_ptr<WaitingCallers::Caller>> callers);

    StoppablePool worker_pool_;
    StoppablePool blocking_pool_;
    OwnThreads own_threads_;
    OwnThreads abandonable_threads_;
    // Shared with every thread of long work, which may outlive this run time.
    std::shared_ptr<WaitingCallers> waiting_callers_ = std::make_shared<WaitingCallers>();
    std::atomic<std::size_t> blocking_under_way_{0};
    bool shut_down_ = false;
};

}  // namespace pelliquart
