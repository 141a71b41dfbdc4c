#include "commands/arrival_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "commands/app.h"
#include "commands/command_registry.h"
#include "commands/dispatcher.h"
#include "shell/headless/headless_shell.h"

namespace pelliquart {
namespace {

using namespace std::chrono_literals;

// A command in arrival order whose first call holds its turn until the test lets it go; every body records
// the call it served.
struct Calls {
    std::mutex mutex;
    std::vector<int> served;
    std::promise<void> first_started;
    std::shared_future<void> release;
};

CommandRegistry ordered_registry(std::shared_ptr<Calls> calls) {
    CommandRegistry registry;
    registry.add_task_in_arrival_order(
        "save",
        [calls](const CommandContext& context, int call) -> asio::awaitable<std::expected<int, std::string>> {
            if (call == 0) {
                calls->first_started.set_value();
                // Named, not a temporary of the co_await: g++ 12 destroys such a temporary twice.
                auto wait_for_release = [release = calls->release] { release.wait(); };
                co_await context.app.runtime().run_blocking(std::move(wait_for_release));
            }
            std::lock_guard lock(calls->mutex);
            calls->served.push_back(call);
            co_return call;
        },
        arg<int>("call"));
    return registry;
}

// The application's command path with the dispatcher in reach, torn down as the executable does at exit:
// the shell's loop stops, the ordered calls are finished, then the pools stop while the shell still lives.
class QuitWithCallsInOrder {
  public:
    explicit QuitWithCallsInOrder(std::shared_ptr<Calls> calls)
        : runtime_({2, 1}),
          shell_({"/nonexistent/data", "/nonexistent/data/logs"}, {}),
          app_(shell_, runtime_),
          dispatcher_(std::make_shared<Dispatcher>(app_, ordered_registry(std::move(calls)))) {
        shell_.install_command_handler(dispatcher_);
        EXPECT_TRUE(shell_.start());
    }

    std::future<shell::Reply::Answer> call(int number) {
        auto answer = std::make_shared<std::promise<shell::Reply::Answer>>();
        auto future = answer->get_future();
        shell_.invoke("save", {{"call", number}}, "main",
                      [answer](shell::Reply::Answer value) { answer->set_value(std::move(value)); });
        return future;
    }

    // Waits until the shell's main thread has handed every call so far to the dispatcher.
    void settle_main_thread() {
        std::promise<void> reached;
        ASSERT_TRUE(shell_.post_to_main_thread([&reached] { reached.set_value(); }));
        ASSERT_EQ(reached.get_future().wait_for(10s), std::future_status::ready);
    }

    // `loop_stopped` runs once no more calls arrive, `pools_stopping` just before the pools stop.
    bool quit(std::chrono::steady_clock::duration limit, const std::function<void()>& loop_stopped,
              const std::function<void()>& pools_stopping) {
        settle_main_thread();
        shell_.stop();
        loop_stopped();
        const bool finished =
            dispatcher_->finish_calls_in_arrival_order(std::chrono::steady_clock::now() + limit);
        pools_stopping();
        runtime_.shutdown();
        return finished;
    }

  private:
    Runtime runtime_;
    shell::HeadlessShell shell_;
    App app_;
    std::shared_ptr<Dispatcher> dispatcher_;
};

TEST(ArrivalOrder, AQuitRunsEveryAcceptedCallToItsEndInOrder) {
    auto calls = std::make_shared<Calls>();
    std::promise<void> release;
    calls->release = release.get_future().share();
    QuitWithCallsInOrder app(calls);
    std::vector<std::future<shell::Reply::Answer>> answers;
    for (int call = 0; call < 6; ++call)
        answers.push_back(app.call(call));
    ASSERT_EQ(calls->first_started.get_future().wait_for(10s), std::future_status::ready);

    // The first call is still under way when the quit comes; it ends only while the quit waits.
    EXPECT_TRUE(app.quit(
        10s, [&release] { release.set_value(); }, [] {}));

    EXPECT_EQ(calls->served, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (int call = 0; call < 6; ++call) {
        ASSERT_EQ(answers[call].wait_for(0s), std::future_status::ready);
        EXPECT_EQ(answers[call].get(), shell::Reply::Answer(std::to_string(call)));
    }
}

TEST(ArrivalOrder, CallsStillWaitingWhenTheQuitGivesUpNeverStartAndTheirFramesGoSafely) {
    auto calls = std::make_shared<Calls>();
    std::promise<void> release;
    calls->release = release.get_future().share();
    QuitWithCallsInOrder app(calls);
    std::vector<std::future<shell::Reply::Answer>> answers;
    for (int call = 0; call < 4; ++call)
        answers.push_back(app.call(call));
    ASSERT_EQ(calls->first_started.get_future().wait_for(10s), std::future_status::ready);

    // The quit's limit passes while the first call holds its turn: the order closes, the first call is let
    // go, and the pools stop with the waiting calls' frames destroyed.
    EXPECT_FALSE(app.quit(
        10ms, [] {}, [&release] { release.set_value(); }));

    // Whether the first call's answer was built before the pools stopped is a race; nothing after it ran.
    EXPECT_LE(calls->served, (std::vector<int>{0}));
    for (int call = 1; call < 4; ++call) {
        ASSERT_EQ(answers[call].wait_for(0s), std::future_status::ready);
        EXPECT_EQ(answers[call].get(), shell::Reply::Answer(std::unexpected(shell::Reply::dropped_text)));
    }
}

}  // namespace
}  // namespace pelliquart
