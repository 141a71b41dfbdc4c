/*
 * Exercises the command dispatcher through a CommandFixture whose registry, built by
 * test_registry, holds task and inline commands that bump a shared run counter. Each test sends a
 * command name, JSON arguments and a window label, then compares the answer the shell receives.
 * Together the tests check that unknown names, bad arguments and unmanaged state are answered
 * before any body runs, and that state is looked up at the position its parameter holds in the
 * registration. They also check how return values, unexpected errors and thrown exceptions become
 * answers, and what happens when an answer cannot be delivered. The last test checks that
 * concurrent task calls never receive each other's answers.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "support/command_fixture.h"

namespace pelliquart {
namespace {

using testing::error;

// State type that move_mouse looks up under the field name automationManager. calls counts how
// often move_mouse's body received it, and it is atomic because task bodies run off the main
// thread (see where_task).
struct Manager {
    std::atomic<int> calls{0};
};

// Empty state type: start_run only needs it to be present in ManagedState.
struct Runner {};

// Commands shaped like the real table: state after the arguments, state before a whole record, optional
// arguments, inline and task bodies. Each body counts its runs.
struct Bodies {
    // Atomic because task bodies increment it from worker threads while the test thread reads it.
    std::atomic<int> runs{0};
};

// Every counting lambda captures the shared Bodies, so the test can still read runs after the
// registry has been moved into the fixture.
CommandRegistry test_registry(std::shared_ptr<Bodies> bodies) {
    CommandRegistry registry;
    // The state parameter comes after both arguments, so a missing x or y is reported before a
    // missing Manager.
    registry.add_task(
        "move_mouse",
        [bodies](const CommandContext&, double x, double y,
                 std::shared_ptr<Manager> manager) -> asio::awaitable<std::expected<Json, std::string>> {
            ++bodies->runs;
            ++manager->calls;
            co_return Json{{"x", x}, {"y", y}};
        },
        arg<double>("x"), arg<double>("y"), state<Manager>("automationManager"));
    // The state parameter comes first here, so a missing Runner is reported even when request is
    // malformed.
    registry.add_task(
        "start_run",
        [bodies](const CommandContext&, std::shared_ptr<Runner>,
                 std::vector<std::uint32_t> request) -> std::expected<std::size_t, std::string> {
            ++bodies->runs;
            return request.size();
        },
        state<Runner>("runManager"), arg<std::vector<std::uint32_t>>("request"));
    // Optional arguments become nullopt when the key is absent or null; a value of the wrong type
    // is still an error.
    registry.add_task(
        "left_click",
        [bodies](const CommandContext&, std::optional<double> x,
                 std::optional<double> y) -> std::expected<JsonText, std::string> {
            ++bodies->runs;
            return JsonText{fmt::format("[{},{}]", x ? "x" : "none", y ? "y" : "none")};
        },
        arg<std::optional<double>>("x"), arg<std::optional<double>>("y"));
    // The inline body runs on the main thread (the expected answer has main true) and echoes the
    // window label the call came from.
    registry.add_inline("where", [bodies](const CommandContext& context) -> std::expected<Json, std::string> {
        ++bodies->runs;
        return Json{{"main", context.app.shell().on_main_thread()}, {"window", context.window}};
    });
    // The same query from a task body answers false, which shows that tasks run off the main
    // thread.
    registry.add_task(
        "where_task",
        [bodies](const CommandContext& context) -> asio::awaitable<std::expected<bool, std::string>> {
            ++bodies->runs;
            co_return context.app.shell().on_main_thread();
        });
    // The unexpected text is answered verbatim, with no command prefix.
    registry.add_task("fails", [](const CommandContext&) -> std::expected<void, std::string> {
        return std::unexpected("it broke");
    });
    // A thrown exception is caught and answered as "command throws failed: " followed by its
    // what() text.
    registry.add_task("throws", [](const CommandContext&) -> std::expected<void, std::string> {
        throw std::runtime_error("library threw");
    });
    // A successful void result is answered as the JSON text null.
    registry.add_inline("nothing",
                        [](const CommandContext&) -> std::expected<void, std::string> { return {}; });
    return registry;
}

// A Manager is managed but a Runner is not, so every start_run case fails on state.
TEST(Dispatcher, AnswersArgumentAndStateErrorsBeforeTheBodyRuns) {
    auto bodies = std::make_shared<Bodies>();
    testing::CommandFixture fixture(test_registry(bodies));
    fixture.app().state().manage(std::make_shared<Manager>());

    struct Case {
        const char* command;
        Json arguments;
        shell::Reply::Answer expected;
    };
    // Names match exactly: no case folding and no trimming. The trailing space on move_mouse shows
    // up as two spaces before "not found" in the message. An array or null in place of the
    // argument object is treated as having no keys.
    const Case cases[] = {
        {"nope", Json::object(), error("Command nope not found")},
        {"Move_mouse", Json{{"x", 1}, {"y", 2}}, error("Command Move_mouse not found")},
        {"move_mouse ", Json{{"x", 1}, {"y", 2}}, error("Command move_mouse  not found")},
        {"move_mouse", Json::object(), error("command move_mouse missing required key x")},
        {"move_mouse", Json{{"x", 1}}, error("command move_mouse missing required key y")},
        {"move_mouse", Json{{"X", 1}, {"y", 2}}, error("command move_mouse missing required key x")},
        {"move_mouse", Json{{"x", nullptr}, {"y", 2}},
         error("invalid args `x` for command `move_mouse`: invalid type: null, expected f64")},
        {"move_mouse", Json{{"x", "1"}, {"y", 2}},
         error("invalid args `x` for command `move_mouse`: invalid type: string \"1\", expected f64")},
        // The first argument in table order decides, whatever the order of the keys.
        {"move_mouse", Json{{"y", "bad"}}, error("command move_mouse missing required key x")},
        {"move_mouse", Json{{"x", true}, {"y", "bad"}},
         error("invalid args `x` for command `move_mouse`: invalid type: boolean `true`, expected f64")},
        {"move_mouse", Json::array({1, 2}), error("command move_mouse missing required key x")},
        {"move_mouse", nullptr, error("command move_mouse missing required key x")},
        // State is read at its own place: before the record here, so its absence wins over a bad record.
        {"start_run", Json::object(),
         error("state not managed for field `runManager` on command `start_run`. You must call `.manage()` "
               "before using this command")},
        {"start_run", Json{{"request", "bad"}},
         error("state not managed for field `runManager` on command `start_run`. You must call `.manage()` "
               "before using this command")},
        {"left_click", Json{{"x", "far"}},
         error("invalid args `x` for command `left_click`: invalid type: string \"far\", expected f64")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments.dump());
        // SCOPED_TRACE labels any failure with the command and its dumped arguments.
        EXPECT_EQ(fixture.call(c.command, c.arguments), c.expected);
    }
    // No body ran for any case, so every error was produced before dispatch.
    EXPECT_EQ(bodies->runs, 0);
}

TEST(Dispatcher, ReadsStateAfterTheArgumentsWhereTheTableSaysSo) {
    auto bodies = std::make_shared<Bodies>();
    testing::CommandFixture fixture(test_registry(bodies));
    const std::string not_managed =
        "state not managed for field `automationManager` on command `move_mouse`. You must call `.manage()` "
        "before using this command";
    // With nothing managed, the missing y still wins, because arguments are read before
    // move_mouse's state.
    EXPECT_EQ(fixture.call("move_mouse", Json{{"x", 1}}), error("command move_mouse missing required key y"));
    EXPECT_EQ(fixture.call("move_mouse", Json{{"x", 1}, {"y", 2}}), error(not_managed));
    EXPECT_EQ(bodies->runs, 0);
}

// Each body is expected to see its converted arguments and to produce exactly one answer per call.
TEST(Dispatcher, RunsBodiesWithTheirArgumentsAndAnswersOnce) {
    auto bodies = std::make_shared<Bodies>();
    testing::CommandFixture fixture(test_registry(bodies));
    auto manager = std::make_shared<Manager>();
    fixture.app().state().manage(manager);
    fixture.app().state().manage(std::make_shared<Runner>());

    struct Case {
        const char* command;
        Json arguments;
        std::string window;
        shell::Reply::Answer expected;
    };
    // move_mouse ignores key order and extra keys, and the integer -3 comes back as -3.0 because x
    // is a double. start_run answers "3", the length of the request. A null x counts as absent.
    const Case cases[] = {
        {"move_mouse", Json{{"y", 2.5}, {"x", -3}, {"extra", "ignored"}}, "main", R"({"x":-3.0,"y":2.5})"},
        {"start_run", Json{{"request", {1, 2, 3}}}, "main", "3"},
        {"start_run", Json{{"request", {1, -2}}}, "main",
         error("invalid args `request` for command `start_run`: invalid value: integer `-2`, expected u32")},
        {"left_click", Json::object(), "main", "[none,none]"},
        {"left_click", Json{{"x", nullptr}, {"y", 4}}, "main", "[none,y]"},
        {"where", Json::object(), "miniplayer", R"({"main":true,"window":"miniplayer"})"},
        {"where_task", Json::object(), "main", "false"},
        {"nothing", Json::object(), "main", "null"},
        {"fails", Json::object(), "main", error("it broke")},
        {"throws", Json::object(), "main", error("command throws failed: library threw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(fixture.call(c.command, c.arguments, c.window), c.expected);
    }
    // Only the one successful move_mouse call reached the Manager.
    EXPECT_EQ(manager->calls, 1);
    // Six bodies count: move_mouse, the good start_run, both left_click calls, where and
    // where_task. The start_run with -2 fails in conversion, and nothing, fails and throws do not
    // count.
    EXPECT_EQ(bodies->runs, 6);
}

// The page's side fails to take a value answer (building the message that carries it ran out of memory): the
// call ends with an error answer instead of none, from a task as from an inline body.
TEST(Dispatcher, AnAnswerThatCannotBeDeliveredEndsTheCallWithAnError) {
    auto bodies = std::make_shared<Bodies>();
    testing::CommandFixture fixture(test_registry(bodies));
    fixture.app().state().manage(std::make_shared<Manager>());
    const Json click{{"x", 1}, {"y", 2}};
    for (const auto& [command, arguments] :
         {std::pair{"move_mouse", click}, std::pair{"nothing", Json::object()}}) {
        SCOPED_TRACE(command);
        auto promise = std::make_shared<std::promise<shell::Reply::Answer>>();
        auto delivered = promise->get_future();
        // The callback throws on a value answer. The dispatcher then calls it a second time with
        // an error built from undeliverable_text and the exception's what(), and that error answer
        // is what sets the promise.
        fixture.shell().invoke(command, arguments, "main", [promise](shell::Reply::Answer answer) {
            if (answer) throw std::bad_alloc();
            promise->set_value(std::move(answer));
        });
        // The wait is bounded at ten seconds, so a missing answer fails the test instead of
        // hanging it.
        ASSERT_EQ(delivered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(delivered.get(), error(std::string(shell::Reply::undeliverable_text) + ": std::bad_alloc"));
    }
}

// 200 calls are put in flight before any answer is awaited. Call i sends i ones, so its answer
// must be the text of i; for example, call 7 must answer "7".
TEST(Dispatcher, ManyConcurrentTaskCallsEachGetTheirOwnAnswer) {
    auto bodies = std::make_shared<Bodies>();
    testing::CommandFixture fixture(test_registry(bodies));
    fixture.app().state().manage(std::make_shared<Runner>());
    constexpr int calls = 200;
    std::vector<std::future<shell::Reply::Answer>> answers;
    for (int i = 0; i < calls; ++i) {
        auto promise = std::make_shared<std::promise<shell::Reply::Answer>>();
        answers.push_back(promise->get_future());
        fixture.shell().invoke(
            "start_run", Json{{"request", std::vector<int>(static_cast<std::size_t>(i), 1)}}, "main",
            [promise](shell::Reply::Answer answer) { promise->set_value(std::move(answer)); });
    }
    for (int i = 0; i < calls; ++i) {
        ASSERT_EQ(answers[static_cast<std::size_t>(i)].wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].get(), std::to_string(i));
    }
}

}  // namespace
}  // namespace pelliquart
