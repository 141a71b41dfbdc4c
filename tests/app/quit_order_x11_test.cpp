// The application's shut-down order on the real GTK shell: a quit while command answers are still pending in
// every place one can wait (a task asleep on a timer, one busy on a worker, one waiting on the blocking pool,
// one on a thread of its own, saves waiting for their turn) ends without touching anything that has gone. Run
// under the sanitizers, a use after free or a handle never released fails it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/application_parts.h"
#include "app/quit_signal_input_stop.h"
#include "model/json.h"
#include "platform/input_stop.h"
#include "shell/main_thread.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

using namespace std::chrono_literals;

// What the page's side keeps of a call until the answer: counted, so that a handle never released shows.
struct Counts {
    std::atomic<int> handles{0};
    std::atomic<int> answers{0};
};

class CountedHandle {
  public:
    explicit CountedHandle(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {
        ++counts_->handles;
    }
    ~CountedHandle() { --counts_->handles; }
    void answer(const shell::Reply::Answer&) { ++counts_->answers; }

  private:
    std::shared_ptr<Counts> counts_;
};

template <class T>
using Answer = std::expected<T, std::string>;

CommandRegistry pending_commands() {
    CommandRegistry registry;
    registry.add_task("asleep", [](const CommandContext&) -> asio::awaitable<Answer<void>> {
        co_await Runtime::sleep_for(60s);
        co_return Answer<void>{};
    });
    registry.add_task("busy", [](const CommandContext&) -> Answer<int> {
        std::this_thread::sleep_for(300ms);
        return 1;
    });
    registry.add_task("storing", [](const CommandContext& context) -> asio::awaitable<Answer<int>> {
        // Work travels named, never as a temporary of the co_await (g++ 12 destroys such a temporary twice).
        auto store = [] {
            std::this_thread::sleep_for(300ms);
            return 2;
        };
        auto stored = co_await context.app.runtime().run_blocking(std::move(store));
        if (!stored) co_return std::unexpected(stored.error());
        co_return *stored;
    });
    registry.add_task("long", [](const CommandContext& context) -> asio::awaitable<Answer<int>> {
        auto work = [] {
            std::this_thread::sleep_for(300ms);
            return 3;
        };
        auto ended = co_await context.app.runtime().run_on_own_thread(std::move(work));
        if (!ended) co_return std::unexpected(ended.error());
        co_return *ended;
    });
    registry.add_task_in_arrival_order(
        "save", [](const CommandContext& context) -> asio::awaitable<Answer<int>> {
            auto save = [] {
                std::this_thread::sleep_for(100ms);
                return 4;
            };
            auto saved = co_await context.app.runtime().run_blocking(std::move(save));
            if (!saved) co_return std::unexpected(saved.error());
            co_return *saved;
        });
    return registry;
}

// A shell of no windows, its data in `data`.
std::shared_ptr<const AppContext> bare_context(std::string identifier) {
    auto context = std::make_shared<AppContext>();
    context->product_name = "Pelliquart";
    context->identifier = std::move(identifier);
    return context;
}
shell::GtkShellOptions options_in(const testing::TemporaryDirectory& data) {
    shell::GtkShellOptions options;
    options.dirs = {data.path(), data.path() / "logs"};
    return options;
}

TEST(QuitOrder, AQuitWithAnswersPendingEverywhereEndsCleanly) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    testing::TemporaryDirectory data;
    const auto context = bare_context("com.pelliquart.QuitOrderTest");
    const auto options = options_in(data);
    auto counts = std::make_shared<Counts>();
    {
        ApplicationParts parts(context, options, RuntimeOptions{2, 2});
        auto dispatcher = std::make_shared<Dispatcher>(parts.app, pending_commands());
        parts.shell.install_command_handler(dispatcher);
        parts.shell.install_setup_hook([&parts, &dispatcher, counts]() -> std::expected<void, std::string> {
            for (const char* command : {"asleep", "busy", "storing", "long", "save", "save", "save"}) {
                shell::Invocation invocation{
                    command, Json::object(), "main",
                    shell::main_thread_reply(parts.shell, std::make_unique<CountedHandle>(counts))};
                EXPECT_TRUE(dispatcher->invoke(invocation));
            }
            // Quits while every answer above is still pending.
            g_timeout_add(
                100,
                +[](gpointer shell) -> gboolean {
                    static_cast<shell::GtkShell*>(shell)->quit(0);
                    return G_SOURCE_REMOVE;
                },
                &parts.shell);
            return {};
        });

        auto status = parts.shell.run();
        ASSERT_TRUE(status.has_value()) << status.error();
        EXPECT_EQ(end_after_event_loop(parts, *dispatcher, std::chrono::steady_clock::now() + 5s), 0u);
        EXPECT_FALSE(dispatcher->calls_in_arrival_order_unfinished());
    }
    EXPECT_EQ(counts->handles, 0) << "every handle of the page's side is released";
}

// A session that ends sends SIGTERM and then SIGHUP; a closed terminal sends SIGHUP; an impatient user
// presses Ctrl+C twice. Each signal, whenever it comes while the shell lives, asks for the one quit: before
// the loop runs, while it runs, and after it has ended while the saves drain, when a second one must change
// nothing.
TEST(QuitOrder, EverySignalAsksForTheOneQuitWhileTheShellLives) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    testing::TemporaryDirectory data;
    const auto context = bare_context("com.pelliquart.QuitSignalTest");
    const auto options = options_in(data);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool before_loop : {true, false}) {
            SCOPED_TRACE(fmt::format("{} {}", strsignal(signal), before_loop ? "before the loop" : "in it"));
            shell::GtkShell shell(context, options);
            std::vector<int> quits;
            shell.install_quit_hook([&quits](int status) { quits.push_back(status); });
            shell.install_setup_hook([signal, before_loop]() -> std::expected<void, std::string> {
                if (!before_loop) std::raise(signal);
                return {};
            });
            if (before_loop) std::raise(signal);
            auto status = shell.run();
            ASSERT_TRUE(status.has_value()) << status.error();
            EXPECT_EQ(*status, 0);
            for (const int again : {signal, SIGTERM, SIGINT, SIGHUP})
                std::raise(again);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            EXPECT_EQ(quits, std::vector<int>{0});
        }
    }
}

// In a process of its own, since the input stop cannot be undone: the exit status says what went wrong.
[[noreturn]] void quit_by_signal_in_own_process(int signal) {
    if (!gtk_init_check(nullptr, nullptr)) std::_Exit(10);
    testing::TemporaryDirectory data;
    shell::GtkShell shell(bare_context("com.pelliquart.QuitSignalInputTest"), options_in(data));
    stop_input_inside_quit_signals();
    std::vector<int> quits;
    shell.install_quit_hook([&quits](int status) { quits.push_back(status); });
    std::raise(signal);
    // The loop has not run yet: only the handler itself can have stopped the input.
    if (!platform::input_stopped_for_quit()) std::_Exit(11);
    auto status = shell.run();
    if (!status || *status != 0) std::_Exit(12);
    if (quits != std::vector<int>{0}) std::_Exit(13);
    std::_Exit(0);
}

// A quit signal stops the input inside its own handler, before the loop gets to the quit, and the loop's
// quit still follows, once.
TEST(QuitOrderDeathTest, AQuitSignalStopsTheInputAtOnceAndTheQuitStillFollows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(quit_by_signal_in_own_process(signal), ::testing::ExitedWithCode(0), "");
    }
}

// Once the shell has gone, at the very end of the quit, a signal never ends the process by the signal: there
// is no moment in which one of the three has its default action, and a shell made afterwards still quits on
// them.
TEST(QuitOrder, OnceTheShellHasGoneNoSignalEndsTheProcess) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    testing::TemporaryDirectory data;
    const auto context = bare_context("com.pelliquart.QuitSignalEndTest");
    const auto options = options_in(data);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> quits;
        {
            shell::GtkShell shell(context, options);
            shell.install_quit_hook([&quits](int status) { quits.push_back(status); });
            shell.install_setup_hook([]() -> std::expected<void, std::string> {
                std::raise(SIGTERM);
                return {};
            });
            auto status = shell.run();
            ASSERT_TRUE(status.has_value()) << status.error();
        }
        EXPECT_EQ(quits, std::vector<int>{0});
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(strsignal(signal));
            struct sigaction action {};
            ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
            EXPECT_NE(action.sa_handler, SIG_DFL);
            // Would end the test's process, were it not held back.
            std::raise(signal);
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}

}  // namespace
}  // namespace pelliquart
