/*
 * Tests the keep-awake commands through a command fixture. Without a manager, each command reports
 * the missing state. With a manager built over a fake platform, starts, a refused second start, a
 * stop and status queries run in order on one fixture, so each case depends on the ones before it.
 */
#include "keep_awake/keep_awake_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "keep_awake/keep_awake_manager.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::keep_awake {
namespace {

using namespace std::chrono_literals;
using testing::error;

CommandRegistry keep_awake_registry() {
    CommandRegistry registry;
    register_keep_awake_commands(registry);
    return registry;
}

// Turns JSON text into a successful answer, for comparison with what the fixture returns.
shell::Reply::Answer ok(std::string json) {
    return json;
}

// The status when nothing has run yet: inactive, with null start time and duration, and no
// movements.
constexpr const char* idle_status =
    R"({"active":false,"startedAt":null,"duration":null,"movementsCount":0,"nextMovementSecs":null})";

// The message names the field `state` and the command, so a missing manage() call can be traced to
// the command that needed it.
TEST(KeepAwakeCommands, WithoutTheManagerEveryCommandNamesTheMissingState) {
    testing::CommandFixture fixture(keep_awake_registry());
    for (const char* command : {"start_keep_awake", "stop_keep_awake", "get_keep_awake_status"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(fixture.call(command),
                  error(std::string("state not managed for field `state` on command `") + command +
                        "`. You must call `.manage()` before using this command"));
    }
}

// create_keep_awake_manager needs the platform already in the app state; the assert checks that
// the manager was added there.
TEST(KeepAwakeCommands, SetUpBuildsTheManagerOverTheApplicationsPlatform) {
    testing::CommandFixture fixture(keep_awake_registry());
    testing::VirtualClock clock;
    fixture.app().state().manage<platform::Platform>(std::make_shared<testing::FakePlatform>(clock));
    create_keep_awake_manager(fixture.app());
    ASSERT_NE(fixture.app().state().get<KeepAwakeManager>(), nullptr);

    struct Case {
        const char* command;
        const char* arguments;
        shell::Reply::Answer expected;
    };
    // A 256 px distance and a days duration fail the argument checks, so the status stays idle. An
    // unknown key foo is ignored and that start succeeds, and a second start is refused while
    // active. After stop, the status is inactive again but keeps the last duration.
    const Case cases[] = {
        {"get_keep_awake_status", "{}", ok(idle_status)},
        {"stop_keep_awake", "{}", error("Keep-awake is not active")},
        {"start_keep_awake", "{}", error("command start_keep_awake missing required key config")},
        {"start_keep_awake",
         R"({"config":{"duration":{"type":"untilStopped"},"useMouseMovement":false,"useCaffeinate":true,
             "movementIntervalSecs":30,"movementDistancePx":256}})",
         std::unexpected(std::string("invalid args"))},
        {"start_keep_awake",
         R"({"config":{"duration":{"type":"days","value":1},"useMouseMovement":false,"useCaffeinate":true,
             "movementIntervalSecs":30,"movementDistancePx":5}})",
         std::unexpected(std::string("invalid args"))},
        {"get_keep_awake_status", "{}", ok(idle_status)},
        {"start_keep_awake",
         R"({"config":{"duration":{"type":"untilStopped"},"useMouseMovement":false,"useCaffeinate":true,
             "movementIntervalSecs":30,"movementDistancePx":5,"foo":1}})",
         ok("null")},
        {"start_keep_awake",
         R"({"config":{"duration":{"type":"minutes","value":5},"useMouseMovement":false,"useCaffeinate":false,
             "movementIntervalSecs":30,"movementDistancePx":5}})",
         error("Keep-awake is already active")},
        {"stop_keep_awake", "{}", ok("null")},
        {"get_keep_awake_status", "{}",
         ok(R"({"active":false,"startedAt":null,"duration":{"type":"untilStopped"},"movementsCount":0,)"
            R"("nextMovementSecs":null})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        const auto answer = fixture.call(c.command, Json::parse(c.arguments));
        // An expected error of exactly invalid args stands for any argument failure. Only the
        // prefix naming config and the command is compared, because the rest is the parser's own
        // text.
        if (!c.expected && c.expected.error() == "invalid args") {
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(answer.error().starts_with("invalid args `config` for command `start_keep_awake`: "))
                << answer.error();
            continue;
        }
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(KeepAwakeCommands, ARunningRequestShowsItsStartTimeInUtc) {
    testing::CommandFixture fixture(keep_awake_registry());
    testing::VirtualClock clock;
    fixture.app().state().manage<platform::Platform>(std::make_shared<testing::FakePlatform>(clock));
    create_keep_awake_manager(fixture.app());
    ASSERT_EQ(
        fixture.call("start_keep_awake", Json::parse(R"({"config":{"duration":{"type":"hours","value":2},
        "useMouseMovement":false,"useCaffeinate":false,"movementIntervalSecs":30,"movementDistancePx":5}})")),
        ok("null"));
    const auto answer = fixture.call("get_keep_awake_status");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const auto status = Json::parse(*answer);
    EXPECT_EQ(status["active"], true);
    EXPECT_EQ(status["duration"], Json::parse(R"({"type":"hours","value":2})"));
    // The date part is YYYY-MM-DD, ten characters, so index 10 must be the T separator, and the
    // +00:00 offset shows the time is in UTC.
    const std::string started = status["startedAt"];
    EXPECT_TRUE(started.ends_with("+00:00")) << started;
    EXPECT_EQ(started[10], 'T') << started;
    EXPECT_EQ(fixture.call("stop_keep_awake"), ok("null"));
}

}  // namespace
}  // namespace pelliquart::keep_awake
