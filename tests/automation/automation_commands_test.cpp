/*
 * Exercises the automation commands end to end through a command fixture. Each test builds an
 * Engine that registers the automation commands, a fake platform on a steady clock and the
 * automation manager in the app state. It then calls commands by name and compares their JSON
 * answers, errors and emitted events. Table cases set the fake platform's trust, screen capture
 * and failure switches before each call. Playback tests start a command without waiting, poll the
 * manager's snapshot or the fake's posted inputs under a five-second deadline, then cancel or hold
 * input for a quit.
 */
#include "automation/automation_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>

#include "automation/manager.h"
#include "commands/input_trust.h"
#include "platform/input_stop.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

// Every CommandFixture here gets a registry that holds only the automation commands, so any other
// command name is unknown to it.
CommandRegistry automation_registry() {
    CommandRegistry registry;
    automation::register_automation_commands(registry);
    return registry;
}

// The commands over the fake platform on the real clock, with the manager and the platform registered as
// set-up registers them.
struct Engine {
    // The clock is declared before the platform because the platform's initializer dereferences
    // it, and members are built in declaration order; swapping the two lines would dereference an
    // empty pointer.
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    CommandFixture commands;

    // `typing`: the engine's typing step in place of the one set-up builds.
    explicit Engine(RuntimeOptions runtime = {2, 1}, automation::TypingStep typing = {})
        : commands(automation_registry(), {}, runtime) {
        // The platform is registered before the manager is created so that the manager is built on
        // this fake, which TheManagerIsBuiltOnceWithTheRegisteredPlatform checks by address.
        commands.app().state().manage<platform::Platform>(platform);
        // A Manager placed in the state here is kept by the create call below, which leaves an
        // existing Manager in place, as the second create call in
        // TheManagerIsBuiltOnceWithTheRegisteredPlatform shows.
        if (typing) {
            commands.app().state().manage(std::make_shared<automation::Manager>(
                automation::EngineServices{platform, clock, {}, std::move(typing)}));
        }
        automation::create_automation_manager(commands.app());
    }
    // Dereferences without a check: the constructor's create call has always put a Manager in the
    // state by the time this is used.
    automation::Manager& manager() { return *commands.app().state().get<automation::Manager>(); }

    // Starts a command and leaves its answer to come.
    std::future<shell::Reply::Answer> start(std::string command, Json arguments) {
        // The returned future lets the test issue other commands, such as a cancel, while this one
        // is still running.
        return commands.start(std::move(command), std::move(arguments));
    }
};

// Builds an event of type 10 with key code 1, used wherever only the timestamp matters.
Json key_down(double time) {
    return Json{{"time", time}, {"type", 10}, {"keyCode", 1}};
}

// The cases cover empty, negative and non-finite timestamps, a missing argument, missing trust,
// event-source failure and an unreadable pointer. Argument-check errors such as "events missing"
// carry no "Failed to ..." prefix. Indexes count from zero: the -1.5 event is reported as event 1.
// Infinity prints as "inf".
TEST(AutomationCommands, Errors) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string trust = "Accessibility permissions are required for native automation engine";
    struct Case {
        const char* name;
        bool trusted;
        FakeFailures failures;
        const char* command;
        Json arguments;
        std::string error;
    };
    const Case cases[] = {
        {"no events",
         true,
         {},
         "play_macro",
         {{"events", Json::array()}},
         "Failed to play macro: Macro has no events to play"},
        {"negative time",
         true,
         {},
         "play_macro",
         {{"events", {key_down(0), key_down(-1.5)}}},
         "Failed to play macro: Event 1 has negative timestamp: -1.5"},
        {"non-finite time",
         true,
         {},
         "play_macro",
         {{"events", {key_down(inf)}}},
         "Failed to play macro: Event 0 has non-finite timestamp: inf"},
        {"events missing",
         true,
         {},
         "play_macro",
         Json::object(),
         "command play_macro missing required key events"},
        {"playback without permission",
         false,
         {},
         "play_macro",
         {{"events", {key_down(0)}}},
         "Failed to play macro: " + trust},
        {"move without permission",
         false,
         {},
         "move_mouse",
         {{"x", 1}, {"y", 2}},
         "Failed to move mouse: " + trust},
        {"click without permission", false, {}, "left_click", Json::object(), "Failed to click: " + trust},
        {"playback source creation failure",
         true,
         {.event_source = true},
         "play_macro",
         {{"events", {key_down(0)}}},
         "Failed to play macro: Unable to create event source for playback"},
        {"move source creation failure",
         true,
         {.event_source = true},
         "move_mouse",
         {{"x", 1}, {"y", 2}},
         "Failed to move mouse: Unable to create CGEventSource"},
        {"click source creation failure",
         true,
         {.event_source = true},
         "left_click",
         {{"x", 1}, {"y", 2}},
         "Failed to click: Unable to create CGEventSource"},
        {"click location unreadable",
         true,
         {.pointer_location = true},
         "left_click",
         {{"y", 2}},
         "Failed to click: Unable to create helper event for position"},
        {"move without y", true, {}, "move_mouse", {{"x", 1}}, "command move_mouse missing required key y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        // The engine is initialized while trusted and trust is set afterwards, so each permission
        // error comes from the check made at command time and not from a failed initialization.
        engine.platform->set_trusted(true);
        (void)engine.manager().initialize_engine();
        engine.platform->set_trusted(c.trusted);
        engine.platform->set_failures(c.failures);
        EXPECT_EQ(engine.commands.call(c.command, c.arguments), error(c.error));
    }
}

// Shows that state reads permission_denied while ready stays true, and that an initialization
// failure is reported once.
TEST(AutomationCommands, EngineStatusAnswers) {
    Engine engine;
    engine.platform->set_trusted(false);
    const std::string denied = R"({"state":"permission_denied","recording":false,"playback":false,)"
                               R"("accessibility_enabled":false,"ready":true,"last_error":)";
    EXPECT_EQ(engine.commands.call("initialize_automation_engine"),
              denied +
                  R"("Initialization failed: Accessibility permission missing for native automation engine",)"
                  R"("recorded_event_count":0})");
    // A second initialize still reports denial, but last_error is now null, so the failure text is
    // not repeated; the snapshot agrees.
    EXPECT_EQ(engine.commands.call("initialize_automation_engine"),
              denied + R"(null,"recorded_event_count":0})");
    EXPECT_EQ(engine.manager().status_snapshot().last_error, std::nullopt);

    // Once trust is granted, the status reads ready without another initialize call, so it
    // reflects the current trust.
    engine.platform->set_trusted(true);
    const std::string ready =
        R"({"state":"ready","recording":false,"playback":false,"accessibility_enabled":true,)"
        R"("ready":true,"last_error":null,"recorded_event_count":0})";
    EXPECT_EQ(engine.commands.call("get_automation_status"), ready);
    EXPECT_EQ(engine.commands.call("restart_automation_engine"), ready);
    // automation_status wraps the same status object as the data of a result whose message is
    // native_status.
    EXPECT_EQ(engine.commands.call("automation_status"),
              R"({"success":true,"message":"native_status","error":null,"data":)" + ready + "}");
    EXPECT_EQ(engine.commands.call("automation_start"), R"("Automation engine status checked")");
    EXPECT_EQ(engine.commands.call("automation_stop"), R"("Automation engine stopped")");
    EXPECT_EQ(engine.commands.call("play_macro", {{"events", {key_down(0), key_down(0.01)}}}),
              R"("Playing back 2 events")");
    // Coordinates round to the nearest pixel: 100.4 becomes 100 and 200.6 becomes 201.
    EXPECT_EQ(engine.commands.call("move_mouse", {{"x", 100.4}, {"y", 200.6}}),
              R"x("Mouse moved to (100, 201)")x");
    // With x null and no y, the click lands at the pointer's current position, which move_mouse
    // has just left at (100, 201).
    EXPECT_EQ(engine.commands.call("left_click", {{"x", nullptr}}), R"x("Left click at (100, 201)")x");
}

// Both cases agree on trust and screen capture, so each key of check_permissions follows them
// together.
TEST(AutomationCommands, PermissionAnswers) {
    struct Case {
        bool trusted;
        bool screen;
        std::string permissions;
        std::string request;
    };
    const Case cases[] = {
        {true, true, R"({"accessibility":true,"input_monitoring":true,"screen_recording":true})", "true"},
        {false, false, R"({"accessibility":false,"input_monitoring":false,"screen_recording":false})",
         "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions);
        Engine engine;
        engine.platform->set_trusted(c.trusted);
        engine.platform->set_screen_capture(c.screen);
        EXPECT_EQ(engine.commands.call("check_permissions"), c.permissions);
        EXPECT_EQ(engine.commands.call("request_accessibility"), c.request);
        // request_accessibility answers the current trust and shows the system prompt once per
        // call, whatever the answer.
        EXPECT_EQ(engine.platform->trust_prompts(), 1);
        EXPECT_EQ(engine.commands.call("reset_accessibility_permissions"), "null");
        // Resetting answers null and runs no external tool on this platform.
        EXPECT_TRUE(engine.platform->tool_runs().empty());
    }
}

// With a single worker, a playback that held its worker would leave the cancel unanswered.
TEST(AutomationCommands, CancelAnswersAtOnceWhileAPlaybackRuns) {
    // Differs from the default options only in the first value.
    Engine engine(RuntimeOptions{1, 1});
    engine.platform->set_trusted(true);
    (void)engine.manager().initialize_engine();
    // The second event at 30 s keeps the playback waiting long enough for the cancel to arrive
    // during it.
    auto playing = engine.start("play_macro", {{"events", {key_down(0), key_down(30)}}});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls every millisecond for up to five seconds until the manager reports a playback, so the
    // cancel is not sent before the playback starts.
    while (!engine.manager().status_snapshot().playback && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(engine.manager().status_snapshot().playback);
    EXPECT_EQ(engine.commands.call("automation_status").value_or("").find(R"("state":"playing_back")") !=
                  std::string::npos,
              true);
    EXPECT_EQ(engine.commands.call("cancel_playback"), "null");
    // The answer arrives within five seconds although the next event was due at 30 s, so the
    // cancel cuts the wait short.
    ASSERT_EQ(playing.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(playing.get(), error("Failed to play macro: Playback cancelled"));
    // After a cancelled playback the engine returns to Ready.
    EXPECT_EQ(engine.manager().status_snapshot().state, automation::AutomationStatus::Ready);
}

// What every window hears of a page's playback: its start once it plays, how many of its events played and
// which did not, and whether a quit ended it, none of which a stopped Test's answer (the bare cancel text)
// says.
TEST(AutomationCommands, APagesPlaybackTellsEveryWindowWhatPlayed) {
    enum class Stop { User, QuitHold };
    struct Case {
        std::string name;
        Json events;
        // Cancels once this many inputs were posted; none: plays to its end.
        std::optional<std::size_t> stop_after_posts;
        std::expected<std::string, std::string> answer;
        std::vector<shell::EmittedEvent> told;
        bool withhold_first_key = false;
        Stop stop = Stop::User;
    };
    // Each key event here accounts for two posted inputs, so four posts mean both early events
    // played and the playback is in its 30 s wait. With the first key withheld, two posts already
    // reach that wait. The finished event counts the withheld key as played, adding notPlayed and,
    // for a quit, byQuit.
    const std::vector<Case> cases{
        {"completed",
         {key_down(0), key_down(0.01)},
         std::nullopt,
         R"("Playing back 2 events")",
         {{"playback_started", "null"},
          {"playback_finished", R"({"played":2,"total":2,"cancelled":false})"}}},
        {"stopped during its third event's wait",
         {key_down(0), key_down(0.01), key_down(30)},
         4,
         std::unexpected("Failed to play macro: Playback cancelled"),
         {{"playback_started", "null"}, {"playback_finished", R"({"played":2,"total":3,"cancelled":true})"}}},
        {"refused",
         Json::array(),
         std::nullopt,
         std::unexpected("Failed to play macro: Macro has no events to play"),
         {}},
        {"stopped after a key that did not play",
         {key_down(0), key_down(0.01), key_down(30)},
         2,
         std::unexpected("Failed to play macro: Playback cancelled"),
         {{"playback_started", "null"},
          {"playback_finished",
           R"({"played":2,"total":3,"cancelled":true,"notPlayed":{"clicks":0,"drags":0,"keys":1,"scrolls":0}})"}},
         true},
        {"ended by a quit that the user may take back",
         {key_down(0), key_down(0.01), key_down(30)},
         4,
         std::unexpected("Failed to play macro: Playback cancelled"),
         {{"playback_started", "null"},
          {"playback_finished", R"({"played":2,"total":3,"cancelled":true,"byQuit":true})"}},
         false,
         Stop::QuitHold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool withheld = false;
        automation::TypingStep typing;
        if (c.withhold_first_key) {
            // The first call reports its key as not played; every later call returns an empty
            // optional, which counts as played.
            typing = [&withheld](const MacroEvent&, automation::PlaybackControl&)
                -> std::expected<std::optional<std::string>, std::string> {
                // std::exchange returns the old value, so only the first call sees false and sets
                // the flag.
                if (std::exchange(withheld, true)) return std::nullopt;
                return std::string("typing not played: Pelliquart had the keyboard focus");
            };
        }
        Engine engine(RuntimeOptions{2, 1}, std::move(typing));
        engine.platform->set_trusted(true);
        (void)engine.manager().initialize_engine();
        auto playing = engine.start("play_macro", {{"events", c.events}});
        if (c.stop_after_posts) {
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (engine.platform->posted().size() < *c.stop_after_posts &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            // An exact count: with the next event 30 s away, no further input can be posted before
            // the stop.
            ASSERT_EQ(engine.platform->posted().size(), *c.stop_after_posts);
            if (c.stop == Stop::User)
                EXPECT_EQ(engine.commands.call("cancel_playback"), "null");
            else
                platform::hold_input_for_quit_request();
        }
        ASSERT_EQ(playing.wait_for(5s), std::future_status::ready);
        // The user keeps the application.
        if (c.stop == Stop::QuitHold) platform::end_input_hold_for_quit_request();
        const auto answer = playing.get();
        EXPECT_EQ(answer, c.answer);
        // The refused case emits nothing: playback_started is told only once a playback actually
        // begins.
        EXPECT_EQ(engine.commands.shell().emitted_events(), c.told);
    }
}

TEST(AutomationCommands, AResultIsEmittedAsItsObject) {
    Engine engine;
    auto result = automation::automation_result_success("Recording started", R"({"mode":"intent"})");
    // Emitting returns true, and the data string is embedded as a JSON object, not as a quoted
    // string.
    EXPECT_TRUE(automation::emit_automation_result(engine.commands.app(), "recording_started", result));
    EXPECT_EQ(
        engine.commands.shell().emitted_events(),
        (std::vector<shell::EmittedEvent>{
            {"recording_started",
             R"({"success":true,"message":"Recording started","error":null,"data":{"mode":"intent"}})"}}));
}

TEST(AutomationCommands, TheManagerIsBuiltOnceWithTheRegisteredPlatform) {
    Engine engine;
    auto built = engine.commands.app().state().get<automation::Manager>();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(&built->platform(), engine.platform.get());
    // Creating the manager a second time leaves the same instance in the state.
    automation::create_automation_manager(engine.commands.app());
    EXPECT_EQ(engine.commands.app().state().get<automation::Manager>(), built);
}

// Without the accessibility bus (none registered at set-up) a click that carries an element still gets its
// smart decision: a window's close button is skipped, anything else lands on the element's recorded position
// rather than the event's own coordinates.
TEST(AutomationCommands, WithoutAccessibilityClicksOnElementsKeepTheirDecision) {
    struct Case {
        std::string name;
        Json detected;
        std::vector<platform::Point> clicked;  // where the button went down
    };
    const Case cases[] = {
        {"a close button is skipped", Json{{"category", "window_control"}, {"action", "close"}}, {}},
        {"a toggle is clicked where it was recorded",
         Json{{"category", "toggle"}, {"action", "toggle_checkbox"}},
         {{40, 50}}},
        {"no detected action: clicked where it was recorded", nullptr, {{40, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.platform->set_trusted(true);
        (void)engine.manager().initialize_engine();
        // The element's recorded position (40, 50) differs from the event's own (900, 900), so the
        // press point shows which one was used.
        Json element = {{"role", "AXButton"}, {"title", "Bold"}, {"originalX", 40}, {"originalY", 50}};
        if (!c.detected.is_null()) element["detectedType"] = c.detected;
        const Json click = {{"time", 0}, {"type", 1},           {"x", 900},
                            {"y", 900},  {"clickType", "left"}, {"element", element}};
        EXPECT_EQ(engine.commands.call("play_macro", {{"events", {click}}}), R"("Playing back 1 events")");
        std::vector<platform::Point> clicked;
        // Only left-button presses are collected; a skipped close button leaves the list empty.
        for (const auto& posted : engine.platform->posted()) {
            if (posted.kind == PostedEvent::Kind::Mouse &&
                posted.mouse_type == platform::EventType::LeftMouseDown)
                clicked.push_back(posted.point);
        }
        EXPECT_EQ(clicked, c.clicked);
    }
}

// Other subsystems' commands (the diagnostics) ask the trust through this query: the same main-thread check
// and the same trust-change log line as the engine's own commands.
TEST(AutomationCommands, TheSharedTrustQueryLogsAChangeOfTrust) {
    Engine engine;
    // Set-up registers this query in the app state alongside the manager.
    auto trust = engine.commands.app().state().get<InputTrustQuery>();
    ASSERT_NE(trust, nullptr);
    engine.platform->set_trusted(false);
    EXPECT_EQ(trust->ask(), false);
    // The capture starts after the untrusted ask, so the only logged change is the switch to
    // trusted.
    LogCapture log;
    engine.platform->set_trusted(true);
    EXPECT_EQ(trust->ask(), true);
    EXPECT_THAT(log.messages(), ::testing::Contains("Accessibility permission granted for Pelliquart"));
}

TEST(AutomationCommands, WithoutARegisteredPlatformNothingIsTrusted) {
    // No platform is registered here; the manager still gets built, and its platform reports no
    // trust, so move_mouse fails with the permission error.
    CommandFixture commands(automation_registry());
    automation::create_automation_manager(commands.app());
    auto manager = commands.app().state().get<automation::Manager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->platform().is_input_trusted());
    EXPECT_EQ(
        commands.call("move_mouse", {{"x", 1}, {"y", 2}}),
        error("Failed to move mouse: Accessibility permissions are required for native automation engine"));
}

}  // namespace
}  // namespace pelliquart::testing
