/*
 * Tests the commands added by register_window_commands by running them through CommandFixture
 * against a fake shell set up with three windows, or with none. Each test checks the answers, the
 * windows' visible, focused and position fields, the log records caught by LogCapture, and the
 * emitted events. Steps within a test run in order on one fixture, so each step sees the window
 * state the previous one left.
 */
#include "commands/window_commands.h"

#include <gtest/gtest.h>

#include "support/command_fixture.h"
#include "support/log_capture.h"

namespace pelliquart {
namespace {

using logging::LogLevel;
using testing::CapturedRecord;
using testing::error;

CommandRegistry window_registry() {
    CommandRegistry registry;
    register_window_commands(registry);
    return registry;
}

// Only splash starts with both flags set, and no window has a position, so the position test
// starts from nullopt.
std::vector<shell::WindowInfo> configured_windows() {
    return {{"splash", true, true, std::nullopt, {300, 300}},
            {"main", false, false, std::nullopt, {1200, 780}},
            {"miniplayer", false, false, std::nullopt, {400, 52}}};
}

// The answer that every void window command gives on success.
const shell::Reply::Answer null_answer = std::string("null");

// Builds the Info record the commands are expected to log under the library's target.
CapturedRecord info(std::string text) {
    return {LogLevel::Info, "pelliquart_lib", std::move(text)};
}

TEST(WindowCommands, ShowAndCloseTheSplashHandOverAndAnswerNullWhenAWindowIsGone) {
    testing::CommandFixture fixture(window_registry(), configured_windows());
    auto& shell = fixture.shell();
    struct Step {
        const char* command;
        shell::Reply::Answer expected;
        std::vector<CapturedRecord> logged;
    };
    // Closing the splash a second time, after it is gone, still logs and answers null.
    const Step steps[] = {
        {"show_main_window", null_answer, {info("Showing main window from splash screen")}},
        {"close_splash_window", null_answer, {info("Closing splash window")}},
        {"close_splash_window", null_answer, {info("Closing splash window")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        // A fresh capture for each step keeps one step's records out of the next step's
        // comparison.
        testing::LogCapture log;
        EXPECT_EQ(fixture.call(step.command), step.expected);
        EXPECT_EQ(log.records(), step.logged);
    }
    // After the handover, main is shown and focused and the splash window no longer exists.
    const auto main = shell.window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    EXPECT_FALSE(shell.window("splash"));
}

TEST(WindowCommands, ToggleShowsThenHidesTheMiniPlayer) {
    testing::CommandFixture fixture(window_registry(), configured_windows());
    // The toggle answers the new visibility as the text true or false.
    EXPECT_EQ(fixture.call("toggle_mini_player"), shell::Reply::Answer("true"));
    EXPECT_TRUE(fixture.shell().window("miniplayer")->visible);
    EXPECT_TRUE(fixture.shell().window("miniplayer")->focused);
    EXPECT_EQ(fixture.call("toggle_mini_player"), shell::Reply::Answer("false"));
    EXPECT_FALSE(fixture.shell().window("miniplayer")->visible);
    // Showing twice is harmless; the window simply stays visible.
    EXPECT_EQ(fixture.call("show_mini_player"), null_answer);
    EXPECT_EQ(fixture.call("show_mini_player"), null_answer);
    EXPECT_TRUE(fixture.shell().window("miniplayer")->visible);
    EXPECT_EQ(fixture.call("hide_mini_player"), null_answer);
    EXPECT_FALSE(fixture.shell().window("miniplayer")->visible);
}

TEST(WindowCommands, AMissingMiniPlayerFailsOnlyTheToggle) {
    // With no windows configured, show_mini_player only logs a warning and still answers null,
    // while the toggle turns the same lookup failure into an error answer.
    testing::CommandFixture fixture(window_registry(), {});
    const CapturedRecord not_found{LogLevel::Warn, "pelliquart_lib", "Mini player window not found"};
    struct Case {
        const char* command;
        shell::Reply::Answer expected;
        std::vector<CapturedRecord> logged;
    };
    const Case cases[] = {
        {"show_main_window", null_answer, {info("Showing main window from splash screen")}},
        {"close_splash_window", null_answer, {info("Closing splash window")}},
        {"show_mini_player", null_answer, {info("Showing mini player window"), not_found}},
        {"hide_mini_player", null_answer, {info("Hiding mini player window")}},
        {"toggle_mini_player",
         error("Mini player window not found"),
         {info("Toggling mini player window"), not_found}},
        {"toggle_mini_player_off", null_answer, {info("Turning off mini player from X button")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        testing::LogCapture log;
        EXPECT_EQ(fixture.call(c.command), c.expected);
        EXPECT_EQ(log.records(), c.logged);
    }
    // Turning the mini player off still tells the pages, window or not.
    EXPECT_EQ(fixture.shell().emitted_events(),
              (std::vector<shell::EmittedEvent>{{"mini-player-toggled-off", "null"}}));
}

// Turning the mini player off hides the window first and then emits the event to the pages.
TEST(WindowCommands, TogglingOffHidesTheMiniPlayerThenTellsThePages) {
    testing::CommandFixture fixture(window_registry(), configured_windows());
    EXPECT_EQ(fixture.call("show_mini_player"), null_answer);
    EXPECT_EQ(fixture.call("toggle_mini_player_off"), null_answer);
    EXPECT_FALSE(fixture.shell().window("miniplayer")->visible);
    EXPECT_EQ(fixture.shell().emitted_events(),
              (std::vector<shell::EmittedEvent>{{"mini-player-toggled-off", "null"}}));
}

TEST(WindowCommands, MovesTheMiniPlayerToALogicalPointGivenAsIntegers) {
    testing::CommandFixture fixture(window_registry(), configured_windows());
    struct Case {
        nlohmann::json arguments;
        shell::Reply::Answer expected;
        std::optional<shell::LogicalPosition> position;
    };
    // Coordinates must be integers that fit in i32: 10.5 is rejected, and so is 2147483648, which
    // is one past the i32 maximum. Every rejected call leaves the position at the -20,40 set by
    // the first case.
    const Case cases[] = {
        {{{"x", -20}, {"y", 40}}, null_answer, shell::LogicalPosition{-20, 40}},
        {{{"x", 10.5}, {"y", 40}},
         error(
             "invalid args `x` for command `set_mini_player_position`: invalid type: floating point `10.5`, "
             "expected i32"),
         shell::LogicalPosition{-20, 40}},
        {{{"x", 2147483648LL}, {"y", 0}},
         error(
             "invalid args `x` for command `set_mini_player_position`: invalid value: integer `2147483648`, "
             "expected i32"),
         shell::LogicalPosition{-20, 40}},
        {{{"x", 1}},
         error("command set_mini_player_position missing required key y"),
         shell::LogicalPosition{-20, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(fixture.call("set_mini_player_position", c.arguments), c.expected);
        EXPECT_EQ(fixture.shell().window("miniplayer")->position, c.position);
    }
}

}  // namespace
}  // namespace pelliquart
