/*
 * Tests a HeadlessShell built with three window records and an EchoHandler. They check that
 * invoked commands reach the handler on the main thread, that window operations change the records
 * by label, and that emitted events reach a listener but are kept only in Kept mode. They also
 * check that run_on_main_thread_and_wait and main_thread_reply carry work and answers over to the
 * main loop. Several tests subclass HeadlessShell and override post_to_main_thread to drop the
 * work, wait until it has run, or throw, so each failure path of posting is reached. Answers
 * arrive through callbacks, so the tests block on promise futures bounded at ten seconds.
 */
#include "shell/headless/headless_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "shell/main_thread.h"

namespace pelliquart::shell {
namespace {

using namespace std::chrono_literals;

// Only splash starts visible. The field order is the one the window test compares: label, visible,
// focused, position (unset here), size.
std::vector<WindowInfo> three_windows() {
    return {{"splash", true, false, std::nullopt, {300, 300}},
            {"main", false, false, std::nullopt, {1200, 780}},
            {"miniplayer", false, false, std::nullopt, {400, 52}}};
}

// Answers only the commands it knows, and says on which thread it ran.
class EchoHandler : public CommandHandler {
  public:
    explicit EchoHandler(WindowShell& shell) : shell_(shell) {}
    // Any name but the exact "echo" returns false, which makes the shell give its own "Command
    // <name> not found" answer. For echo, the reply is JSON with the arguments, whether the
    // handler ran on the main thread, and the calling window's label.
    bool invoke(Invocation& invocation) override {
        if (invocation.command != "echo") return false;
        invocation.reply.resolve(nlohmann::json{
            {"args", invocation.arguments}, {"main", shell_.on_main_thread()}, {"window", invocation.window}}
                                     .dump());
        return true;
    }

  private:
    WindowShell& shell_;
};

// The shell answers through a callback that may run on another thread, so the answer is passed
// through a promise. The promise is captured by reference, so the callback must run before this
// function returns, and get() waits for that. A future that is not ready after ten seconds is
// reported as a test failure.
Reply::Answer invoke_and_wait(HeadlessShell& shell, std::string command, nlohmann::json args,
                              std::string window) {
    std::promise<Reply::Answer> answer;
    auto future = answer.get_future();
    shell.invoke(std::move(command), std::move(args), std::move(window),
                 [&answer](Reply::Answer value) { answer.set_value(std::move(value)); });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
}

// Binds EchoHandler to this same shell so that it can ask on_main_thread, installs it, and starts
// the main loop. A start that fails is a test failure.
struct Fixture {
    HeadlessShell shell{{"/d", "/d/logs"}, three_windows()};
    Fixture() {
        shell.install_command_handler(std::make_shared<EchoHandler>(shell));
        EXPECT_TRUE(shell.start());
    }
};

TEST(HeadlessShell, RoutesCommandsToTheHandlerOnTheMainThreadAndAnswersUnknownNames) {
    Fixture fixture;
    struct Case {
        const char* command;
        Reply::Answer expected;
    };
    // Name matching is exact and case-sensitive. The name is put into the error verbatim, which is
    // why "echo " gives two spaces. nlohmann::json's default object type keeps its keys sorted, so
    // the echo dump reads args, main, window whatever order they were built in.
    const Case cases[] = {
        {"echo", R"({"args":{"a":1},"main":true,"window":"miniplayer"})"},
        {"Echo", std::unexpected("Command Echo not found")},
        {"echo ", std::unexpected("Command echo  not found")},
        {"", std::unexpected("Command  not found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(invoke_and_wait(fixture.shell, c.command, {{"a", 1}}, "miniplayer"), c.expected);
    }
}

TEST(HeadlessShell, KeepsWindowsAsRecordsByLabel) {
    Fixture fixture;
    auto& shell = fixture.shell;
    // Each call returns a success result. After both calls, the main record reads visible and
    // focused.
    EXPECT_TRUE(shell.show_window("main"));
    EXPECT_TRUE(shell.focus_window("main"));
    // Negative coordinates are stored as given.
    EXPECT_TRUE(shell.set_window_position("miniplayer", {-20, 40}));
    EXPECT_EQ(shell.is_window_visible("main"), true);
    EXPECT_EQ(shell.window("main"), (WindowInfo{"main", true, true, std::nullopt, {1200, 780}}));
    EXPECT_EQ(shell.window("miniplayer")->position, (LogicalPosition{-20, 40}));

    // Hiding clears focus as well as visibility, as the record compared next shows.
    EXPECT_TRUE(shell.hide_window("main"));
    EXPECT_EQ(shell.window("main"), (WindowInfo{"main", false, false, std::nullopt, {1200, 780}}));

    // Closing removes the record. window() then gives nullopt, and every later operation on that
    // label, including a second close, fails with "window not found: <label>".
    EXPECT_TRUE(shell.close_window("splash"));
    EXPECT_EQ(shell.window("splash"), std::nullopt);
    EXPECT_EQ(shell.close_window("splash"), std::unexpected(std::string("window not found: splash")));
    EXPECT_EQ(shell.show_window("splash"), std::unexpected(std::string("window not found: splash")));
    EXPECT_EQ(shell.is_window_visible("splash"), std::unexpected(std::string("window not found: splash")));
}

// A shell that only hands events on must not keep them: the harness emits for as long as it runs, and kept
// events grew its memory with every playback.
TEST(HeadlessShell, TellsTheListenerEveryEventAndKeepsThemOnlyWhenAsked) {
    const std::vector<EmittedEvent> sent = {{"run-started", R"({"total":2})"},
                                            {"mini-player-toggled-off", "null"}};
    struct Case {
        const char* name;
        EventRecord record;
        std::vector<EmittedEvent> kept;
    };
    const Case cases[] = {
        {"kept", EventRecord::Kept, sent},
        {"listener only", EventRecord::ListenerOnly, {}},
    };
    // Each case builds a fresh Fixture, so events kept in the first case cannot carry into the
    // second.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Fixture fixture;
        std::vector<EmittedEvent> heard;
        // heard is compared right after the emits with no wait, so the listener must have been
        // called before each emit returns.
        fixture.shell.set_event_listener([&](const EmittedEvent& event) { heard.push_back(event); },
                                         test.record);
        for (const auto& event : sent)
            EXPECT_TRUE(fixture.shell.emit(event.name, event.payload_json));
        // In Kept mode the events come back in the order they were sent. In ListenerOnly mode
        // nothing is kept, yet the listener still hears both.
        EXPECT_EQ(fixture.shell.emitted_events(), test.kept);
        EXPECT_EQ(heard, sent);
    }
}

TEST(RunOnMainThreadAndWait, AnswersFromTheMainThreadOrSaysWhyNot) {
    Fixture fixture;
    auto& shell = fixture.shell;

    // Called from the test thread, the work is run by the main loop, so on_main_thread reports
    // true.
    auto from_worker = run_on_main_thread_and_wait(shell, [&] { return shell.on_main_thread(); });
    EXPECT_EQ(from_worker, true);

    // Called on the main thread itself, the work runs in place instead of waiting on its own loop.
    std::promise<std::expected<bool, MainThreadError>> nested;
    // The nested result travels through a promise because the posted work runs later, on the main
    // loop's thread.
    ASSERT_TRUE(shell.post_to_main_thread([&] {
        nested.set_value(run_on_main_thread_and_wait(shell, [&] { return shell.on_main_thread(); }));
    }));
    auto nested_result = nested.get_future().get();
    ASSERT_TRUE(nested_result.has_value());
    EXPECT_TRUE(*nested_result);

    // Once the loop is stopped, the call fails at once with NotDispatched and a fixed message
    // instead of waiting.
    shell.stop();
    auto after_stop = run_on_main_thread_and_wait(shell, [] { return true; });
    ASSERT_FALSE(after_stop.has_value());
    EXPECT_EQ(after_stop.error().failure, MainThreadFailure::NotDispatched);
    EXPECT_EQ(after_stop.error().message, "the main loop is not running");
}

TEST(RunOnMainThreadAndWait, ReportsNoAnswerWhenTheWorkIsDroppedOrTooSlow) {
    // A shell whose main loop takes work and drops it unrun, as a closing event loop does.
    class DroppingShell : public HeadlessShell {
      public:
        using HeadlessShell::HeadlessShell;
        // Destroys the work without running it and still reports a successful post. The caller
        // therefore gets NoAnswer rather than NotDispatched.
        ShellResult post_to_main_thread(std::function<void()> work) override {
            work = nullptr;
            return {};
        }
    };
    // This shell has no windows and is never started, because its post override never reaches the
    // loop.
    DroppingShell dropping{{"/d", "/d/logs"}, {}};
    auto dropped = run_on_main_thread_and_wait(dropping, [] { return 1; });
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().failure, MainThreadFailure::NoAnswer);

    Fixture fixture;
    std::promise<void> release;
    // A shared_future is copyable, which the std::function that post_to_main_thread takes
    // requires; std::future is move-only.
    auto released = release.get_future().share();
    ASSERT_TRUE(fixture.shell.post_to_main_thread([released] { released.wait(); }));
    // The loop is still blocked by the first posted work, so the answer cannot come within 1 ms
    // and the result is NoAnswer.
    auto slow = run_on_main_thread_and_wait(
        fixture.shell, [] { return 1; }, 1ms);
    // Releasing after the timed-out call lets the loop run the queued work and stop when the
    // fixture is destroyed.
    release.set_value();
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().failure, MainThreadFailure::NoAnswer);
}

// A page's reply handle stand-in: says on which thread it was answered and on which it was released.
class ThreadBoundHandle {
  public:
    // What the handle saw: the answer it got, and whether answering and release each happened on
    // the main thread.
    struct Seen {
        std::optional<Reply::Answer> answer;
        bool answered_on_main = false;
        bool released_on_main = false;
    };
    ThreadBoundHandle(WindowShell& shell, std::shared_ptr<std::promise<Seen>> done)
        : shell_(shell), done_(std::move(done)) {}
    ThreadBoundHandle(const ThreadBoundHandle&) = delete;
    ThreadBoundHandle& operator=(const ThreadBoundHandle&) = delete;
    // The promise is set only here, so a test waiting on its future waits for the handle's
    // release, not just its answer.
    ~ThreadBoundHandle() {
        seen_.released_on_main = shell_.on_main_thread();
        done_->set_value(seen_);
    }
    void answer(const Reply::Answer& answer) {
        seen_.answer = answer;
        seen_.answered_on_main = shell_.on_main_thread();
    }

  private:
    WindowShell& shell_;
    // Shared so that the promise outlives the handle and the test can still read its future.
    std::shared_ptr<std::promise<Seen>> done_;
    Seen seen_;
};

TEST(MainThreadReply, AnswersAndReleasesItsHandleOnTheMainThreadWhereverItIsAnswered) {
    // A main loop that has run what is posted before the poster goes on, as when the posting thread is
    // preempted right after posting.
    class PromptShell : public HeadlessShell {
      public:
        using HeadlessShell::HeadlessShell;
        // Waits until the main loop has run the posted work and released it, so the loop always
        // finishes before the poster goes on. A failed post returns at once without waiting.
        ShellResult post_to_main_thread(std::function<void()> work) override {
            auto ran = std::make_shared<std::promise<void>>();
            auto ran_future = ran->get_future();
            auto posted = HeadlessShell::post_to_main_thread([work = std::move(work), ran]() mutable {
                work();
                // Clearing work here releases its captured objects on the main thread, before the
                // poster is told that the work ran.
                work = nullptr;
                ran->set_value();
            });
            if (posted) {
                EXPECT_EQ(ran_future.wait_for(10s), std::future_status::ready);
            }
            return posted;
        }
    };
    struct Case {
        const char* name;
        bool on_worker;
        std::optional<std::string> resolve_with;  // none: the reply is dropped unanswered
        Reply::Answer expected;
    };
    // In the dropped case, the Reply is replaced by an empty one. The old one then answers with
    // dropped_text, and that answer too must reach the handle on the main thread.
    const Case cases[] = {
        {"answered on the main thread", false, "1", Reply::Answer("1")},
        {"answered on a worker", true, "2", Reply::Answer("2")},
        {"dropped on a worker", true, std::nullopt, std::unexpected(std::string(Reply::dropped_text))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptShell shell{{"/d", "/d/logs"}, three_windows()};
        ASSERT_TRUE(shell.start());
        auto done = std::make_shared<std::promise<ThreadBoundHandle::Seen>>();
        auto seen_future = done->get_future();
        // Held in a shared_ptr so that the same Reply is reached from whichever thread runs the
        // answer lambda.
        auto reply = std::make_shared<Reply>(
            main_thread_reply(shell, std::make_unique<ThreadBoundHandle>(shell, done)));
        auto answer = [&c, reply] {
            if (c.resolve_with)
                reply->resolve(*c.resolve_with);
            else
                *reply = Reply();
        };
        // A worker answers and is joined. Otherwise the answer lambda is posted to the main loop
        // itself.
        if (c.on_worker) {
            std::thread worker(answer);
            worker.join();
        } else {
            ASSERT_TRUE(shell.post_to_main_thread(answer));
        }
        // Set by the handle's destructor, so this waits until the handle has been released.
        ASSERT_EQ(seen_future.wait_for(10s), std::future_status::ready);
        const auto seen = seen_future.get();
        EXPECT_EQ(seen.answer, c.expected);
        // Whether the answer was given on a worker or on the main thread, both the answer and the
        // release must be seen on the main thread.
        EXPECT_TRUE(seen.answered_on_main);
        EXPECT_TRUE(seen.released_on_main);
        shell.stop();
    }
}

// A post that throws (out of memory while queueing, say) makes the reply call its callback once more with an
// error: the handle is still there to take it, on the main thread.
TEST(MainThreadReply, AnAnswerWhosePostFailedIsAnsweredWithTheErrorOnTheMainThread) {
    class FailingOnceShell : public HeadlessShell {
      public:
        using HeadlessShell::HeadlessShell;
        ShellResult post_to_main_thread(std::function<void()> work) override {
            // exchange clears the flag in the same step, so only one post fails, and the post that
            // delivers the error can go through.
            if (fail_next_.exchange(false)) throw std::runtime_error("queue full");
            return HeadlessShell::post_to_main_thread(std::move(work));
        }
        void fail_next_post() { fail_next_ = true; }

      private:
        std::atomic<bool> fail_next_ = false;
    };
    FailingOnceShell shell{{"/d", "/d/logs"}, three_windows()};
    ASSERT_TRUE(shell.start());
    auto done = std::make_shared<std::promise<ThreadBoundHandle::Seen>>();
    auto seen_future = done->get_future();
    {
        Reply reply = main_thread_reply(shell, std::make_unique<ThreadBoundHandle>(shell, done));
        // Armed after main_thread_reply returns, so the failure falls on a post made later, here
        // the one that the worker's resolve makes.
        shell.fail_next_post();
        std::thread worker([&reply] { reply.resolve("1"); });
        worker.join();
    }
    ASSERT_EQ(seen_future.wait_for(10s), std::future_status::ready);
    const auto seen = seen_future.get();
    // The error text is undeliverable_text, then ": ", then the thrown exception's message.
    EXPECT_EQ(seen.answer,
              Reply::Answer(std::unexpected(std::string(Reply::undeliverable_text) + ": queue full")));
    EXPECT_TRUE(seen.answered_on_main);
    EXPECT_TRUE(seen.released_on_main);
    shell.stop();
}

}  // namespace
}  // namespace pelliquart::shell
