#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace pelliquart {
namespace {

using namespace std::chrono_literals;

// Runs a task on the worker pool and waits (bounded) for its value.
template <class T>
std::optional<T> run_task(Runtime& runtime, std::function<asio::awaitable<T>()> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    runtime.spawn([](auto task, auto promise) -> asio::awaitable<void> {
        promise->set_value(co_await task());
    }(std::move(task), promise));
    if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
    return future.get();
}

TEST(Runtime, RunsBlockingCallsOnTheBlockingPoolAndReportsTheirFailures) {
    Runtime runtime({2, 1});
    struct Observed {
        std::thread::id worker, blocking;
        JoinResult<int> value, thrown;
        JoinResult<void> nothing;
        JoinResult<std::string> owned;
    };
    auto observed = run_task<Observed>(runtime, [&]() -> asio::awaitable<Observed> {
        Observed result;
        result.worker = std::this_thread::get_id();
        result.value = co_await runtime.run_blocking([&] {
            result.blocking = std::this_thread::get_id();
            return 7;
        });
        result.thrown = co_await runtime.run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
        result.nothing = co_await runtime.run_blocking([] {});
        // Work that owns what it uses, as a command that hands its arguments over would write it.
        auto owning = [text = std::string(200, 'x'),
                       more = std::vector<std::string>(3, std::string(64, 'y'))] {
            return text + more.back();
        };
        result.owned = co_await runtime.run_blocking(std::move(owning));
        co_return result;
    });
    ASSERT_TRUE(observed);
    EXPECT_NE(observed->worker, observed->blocking);
    EXPECT_EQ(observed->value, 7);
    EXPECT_EQ(observed->thrown, std::unexpected(std::string("task failed: disk gone")));
    EXPECT_TRUE(observed->nothing.has_value());
    EXPECT_EQ(observed->owned, std::string(200, 'x') + std::string(64, 'y'));
}

TEST(Runtime, LongWorkOnItsOwnThreadLeavesTheOnlyWorkerFree) {
    // One worker: if the long wait held it, the task that ends the wait could never run.
    Runtime runtime({1, 1});
    std::latch stop_requested(1);
    auto long_work = std::make_shared<std::promise<JoinResult<std::string>>>();
    auto long_result = long_work->get_future();
    runtime.spawn([](Runtime& runtime, std::latch& stop, auto promise) -> asio::awaitable<void> {
        promise->set_value(co_await runtime.run_on_own_thread([&stop] {
            stop.wait();
            return std::string("stopped");
        }));
    }(runtime, stop_requested, long_work));

    auto stopper = run_task<bool>(runtime, [&]() -> asio::awaitable<bool> {
        stop_requested.count_down();
        co_return true;
    });
    EXPECT_EQ(stopper, true);
    ASSERT_EQ(long_result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(long_result.get(), std::string("stopped"));
}

TEST(Runtime, OwnThreadFailuresComeBackAsErrorsAndFinishedThreadsAreJoined) {
    Runtime runtime({1, 1});
    auto result = run_task<JoinResult<int>>(runtime, [&]() -> asio::awaitable<JoinResult<int>> {
        co_return co_await runtime.run_on_own_thread([]() -> int { throw std::logic_error("bad step"); });
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(std::string("task failed: bad step")));
    runtime.shutdown();
    EXPECT_EQ(runtime.own_threads_running(), 0u);
}

// A task that waits for long work, and what it shares with the test and with the work.
struct LongWait {
    std::promise<void> began;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> answered;
    std::atomic<bool> frame_gone{false};
    std::promise<void> release_held;
    // Set once the work's thread has let go of everything it held: its work object is destroyed last.
    std::promise<void> thread_done;
};

struct FrameGone {
    std::shared_ptr<LongWait> wait;
    ~FrameGone() { wait->frame_gone.store(true); }
};

struct ThreadDone {
    std::shared_ptr<LongWait> wait;
    ~ThreadDone() { wait->thread_done.set_value(); }
};

struct ReleaseWhenGone {
    std::shared_ptr<LongWait> wait;
    ~ReleaseWhenGone() { wait->release.set_value(); }
};

asio::awaitable<void> wait_for_long_work(Runtime& runtime, AtExit at_exit, std::shared_ptr<LongWait> wait) {
    FrameGone frame{wait};
    // Owns all it reaches, as work that may be left behind must.
    auto work = [wait, done = std::make_shared<ThreadDone>(wait)] {
        wait->began.set_value();
        wait->released.wait_for(10s);
        return 1;
    };
    auto answer = co_await runtime.run_on_own_thread(std::move(work), at_exit);
    if (answer == 1) wait->answered.set_value();
}

// A task still waiting when the pools are emptied: its frame is destroyed there, and so releases the work.
asio::awaitable<void> release_when_destroyed(std::shared_ptr<LongWait> wait) {
    ReleaseWhenGone release{wait};
    wait->release_held.set_value();
    co_await Runtime::sleep_for(std::chrono::hours(1));
}

// Whenever long work ends, once the run time has shut down the task that waited for it is gone with what its
// frame holds, and the work's thread no longer reaches the run time: it may end even after the run time was
// destroyed.
TEST(Runtime, LongWorkEndingAroundTheShutdownLeavesNothingOfTheRunTimeInUse) {
    enum class Ends { BeforeShutdown, WhileQueuedWorkIsDestroyed, AfterShutdown };
    enum class Shutdown { Whole, ForExit };
    struct Case {
        const char* name;
        AtExit at_exit;
        Ends ends;
        Shutdown shutdown;
        bool answered;
        bool thread_ended_by_shutdown;
        std::size_t abandoned;
    };
    const Case cases[] = {
        {"joined, ended before", AtExit::Join, Ends::BeforeShutdown, Shutdown::Whole, true, true, 0},
        {"abandonable, ended before the exit", AtExit::Abandon, Ends::BeforeShutdown, Shutdown::ForExit, true,
         true, 0},
        {"joined, ended during", AtExit::Join, Ends::WhileQueuedWorkIsDestroyed, Shutdown::Whole, false, true,
         0},
        {"joined, ended during the exit", AtExit::Join, Ends::WhileQueuedWorkIsDestroyed, Shutdown::ForExit,
         false, true, 0},
        {"abandonable, ended during", AtExit::Abandon, Ends::WhileQueuedWorkIsDestroyed, Shutdown::Whole,
         false, true, 0},
        {"abandoned, ended after the exit", AtExit::Abandon, Ends::AfterShutdown, Shutdown::ForExit, false,
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runtime = std::make_unique<Runtime>(RuntimeOptions{1, 1});
        auto wait = std::make_shared<LongWait>();
        auto began = wait->began.get_future();
        auto answered = wait->answered.get_future();
        auto thread_done = wait->thread_done.get_future();
        runtime->spawn(wait_for_long_work(*runtime, c.at_exit, wait));
        ASSERT_EQ(began.wait_for(10s), std::future_status::ready);
        if (c.ends == Ends::BeforeShutdown) {
            wait->release.set_value();
            ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
            ASSERT_EQ(thread_done.wait_for(10s), std::future_status::ready);
        }
        if (c.ends == Ends::WhileQueuedWorkIsDestroyed) {
            runtime->spawn(release_when_destroyed(wait));
            ASSERT_EQ(wait->release_held.get_future().wait_for(10s), std::future_status::ready);
        }

        if (c.shutdown == Shutdown::Whole) runtime->shutdown();
        if (c.shutdown == Shutdown::ForExit) {
            EXPECT_EQ(runtime->shutdown_for_exit(), c.abandoned);
        }

        EXPECT_TRUE(wait->frame_gone.load());
        EXPECT_EQ(thread_done.wait_for(0s) == std::future_status::ready, c.thread_ended_by_shutdown);
        if (c.ends == Ends::AfterShutdown) wait->release.set_value();
        runtime.reset();
        ASSERT_EQ(thread_done.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answered.wait_for(0s) == std::future_status::ready, c.answered);
    }
}

// The exit does not wait for work that it may leave behind: finished threads are joined, one still running is
// left to end by itself, and no further thread starts.
TEST(OwnThreads, AbandoningLeavesOnlyUnfinishedWorkBehind) {
    OwnThreads threads;
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(threads.start([] {}));
    ASSERT_TRUE(threads.start([release, ended] {
        while (!release->load())
            std::this_thread::sleep_for(1ms);
        ended->store(true);
    }));
    for (int round = 0; round < 1000 && threads.running() > 1; ++round)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(threads.abandon_unfinished(), 1u);
    EXPECT_FALSE(ended->load());
    EXPECT_FALSE(threads.start([] {}));
    release->store(true);
    for (int round = 0; round < 1000 && !ended->load(); ++round)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ended->load());
}

TEST(Runtime, ASleepEndsWithoutErrorUnlessCancelled) {
    Runtime runtime({1, 1});
    auto error = run_task<std::error_code>(
        runtime, []() -> asio::awaitable<std::error_code> { co_return co_await Runtime::sleep_for(0ms); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(*error);
}

}  // namespace
}  // namespace pelliquart
