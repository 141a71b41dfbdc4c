/*
 * Tests the recording commands through a registry holding both the automation and the recording
 * commands, over a fake platform on a real steady clock and a fake tray. Recorder wires the
 * platform, the automation manager and the tray into the app state in set-up's order, installs the
 * tray and initialises the engine. Tests then call commands by name and check the JSON answers,
 * the events emitted to the shell and the tray's recording flag. Capture is scripted on the fake
 * platform and its results arrive asynchronously, so tests poll with bounded waits. The last test
 * plays a click against a fake accessibility tree holding this process's own window and checks
 * where clicks are posted.
 */
#include "automation/recording_commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "automation/automation_commands.h"
#include "automation/manager.h"
#include "automation/playback.h"
#include "engine_fixture.h"
#include "support/command_fixture.h"
#include "support/fake_accessibility.h"
#include "support/fake_desktop.h"
#include "support/fake_platform.h"
#include "tray/tray.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

// initialize_automation_engine comes from the automation commands and start and stop recording
// from the recording commands, so a recorder needs both.
CommandRegistry recording_registry() {
    CommandRegistry registry;
    automation::register_automation_commands(registry);
    automation::register_recording_commands(registry);
    return registry;
}

// The commands over the fake platform on the real clock, with the manager, the platform and the tray
// registered as set-up registers them.
struct Recorder {
    // Members initialise in declaration order: the clock comes before the platform that takes
    // *clock, and the journal before the tray host that takes it.
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    CallJournal journal;
    std::shared_ptr<FakeTray> tray_host = std::make_shared<FakeTray>(journal);
    CommandFixture commands{recording_registry()};
    std::shared_ptr<tray::Tray> tray;

    // The platform is put in the app state before the automation manager is created, and the tray
    // is built after it.
    Recorder() {
        commands.app().state().manage<platform::Platform>(platform);
        automation::create_automation_manager(commands.app());
        // The last service ties the tray's Stop Recording item to the app's recording, which
        // TheTraysStopEndsTheRecording relies on.
        tray = std::make_shared<tray::Tray>(tray::TrayServices{
            commands.shell(),
            commands.app().runtime(),
            {std::make_shared<shell::MenuEvents>(), nullptr, tray_host, nullptr, [](int) {}},
            automation::tray_recording_stop(commands.app())});
        commands.app().state().manage(tray);
        EXPECT_TRUE(tray->install());
        EXPECT_TRUE(commands.call("initialize_automation_engine"));
    }
    // Looked up from the app state on each call rather than held.
    automation::Manager& manager() { return *commands.app().state().get<automation::Manager>(); }

    std::vector<std::string> events_named(const std::string& name) const {
        std::vector<std::string> payloads;
        // The const_cast only reaches the shell's non-const accessor in order to read; payloads
        // keep their emission order.
        for (const auto& event : const_cast<CommandFixture&>(commands).shell().emitted_events()) {
            if (event.name == name) payloads.push_back(event.payload_json);
        }
        return payloads;
    }
};

// The answers and event payloads as the pages receive them.
const std::string start_result =
    std::string(R"x({"success":true,"message":"Recording started (intent mode)",)x") +
    R"x("error":null,"data":{"recording":true,"mode":"intent"}})x";
// Zero steps, since no capture is scripted before this stop.
const std::string stop_result =
    std::string(R"x({"success":true,"message":"Recording stopped - captured 0 steps (intent mode)",)x") +
    R"x("error":null,"data":{"events":[],"eventCount":0,"groupedEvents":[],"mode":"intent","stepCount":0}})x";

TEST(RecordingCommands, StartAndStopTellThePagesAndTheTray) {
    Recorder recorder;
    auto started = recorder.commands.call("start_recording");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, start_result);
    EXPECT_EQ(recorder.events_named("recording_started"), std::vector<std::string>{start_result});
    EXPECT_TRUE(recorder.tray->recording());

    auto stopped = recorder.commands.call("stop_recording");
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(*stopped, stop_result);
    EXPECT_EQ(recorder.events_named("recording_stopped"), std::vector<std::string>{stop_result});
    EXPECT_FALSE(recorder.tray->recording());
    // Stopping returns the manager to Ready.
    EXPECT_EQ(recorder.manager().status_snapshot().state, automation::AutomationStatus::Ready);
}

TEST(RecordingCommands, FailuresEmitNothing) {
    struct Case {
        std::string name;
        bool recording_first;
        bool capture_fails;
        std::string command;
        std::string error;
        bool tray_recording_after;
    };
    // In each case the failing command emits nothing and the tray's flag ends as given.
    const Case cases[] = {
        {"a capture that cannot open", false, true, "start_recording",
         "Failed to start recording: Failed to create native event tap for intent recording: fake capture "
         "failure",
         false},
        // The running recording keeps its tray and its Stop Recording item.
        {"a start while recording", true, false, "start_recording",
         "Failed to start recording: Already recording", true},
        {"a stop without a recording", false, false, "stop_recording",
         "Failed to stop recording: No active recording session", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        if (test.recording_first) {
            ASSERT_TRUE(recorder.commands.call("start_recording"));
        }
        // Failures are set after the optional first start, so only the command under test meets a
        // failing capture.
        recorder.platform->set_failures({.capture = test.capture_fails});
        // Taken after the setup start, so the recording_started that the second case's own start
        // emits is not counted against it.
        const auto started_before = recorder.events_named("recording_started").size();
        EXPECT_EQ(recorder.commands.call(test.command), error(test.error));
        EXPECT_EQ(recorder.events_named("recording_started").size(), started_before);
        EXPECT_TRUE(recorder.events_named("recording_stopped").empty());
        EXPECT_EQ(recorder.tray->recording(), test.tray_recording_after);
    }
}

TEST(RecordingCommands, TheTraysStopEndsTheRecording) {
    Recorder recorder;
    platform::CapturedEvent return_key;
    return_key.type = platform::EventType::KeyDown;
    // A single key down gives one step in the stop message below.
    return_key.key_code = 36;
    recorder.platform->script_capture({return_key});
    ASSERT_TRUE(recorder.commands.call("start_recording"));
    ASSERT_TRUE(recorder.tray->recording());
    // The stop from the tray finishes asynchronously, so the test polls for recording_stopped up
    // to 500 times 10 ms, about five seconds.
    recorder.tray->handle_menu_event({"stop_recording"});
    for (int round = 0; round < 500 && recorder.events_named("recording_stopped").empty(); ++round) {
        std::this_thread::sleep_for(10ms);
    }
    const auto stopped = recorder.events_named("recording_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_NE(stopped[0].find("Recording stopped - captured 1 steps (intent mode)"), std::string::npos);
    EXPECT_FALSE(recorder.tray->recording());
    // A second stop fails, showing the tray's stop ended the session.
    EXPECT_EQ(recorder.commands.call("stop_recording"),
              error("Failed to stop recording: No active recording session"));
}

TEST(RecordingCommands, ARunningRecordingTellsItsCountUntilItsStop) {
    Recorder recorder;
    std::vector<platform::CapturedEvent> keys;
    for (const auto type : {platform::EventType::KeyDown, platform::EventType::KeyUp}) {
        platform::CapturedEvent key;
        key.type = type;
        // A down and an up of one key make the count of 2 that the progress events should reach.
        key.key_code = 4;
        keys.push_back(key);
    }
    recorder.platform->script_capture(keys);
    ASSERT_TRUE(recorder.commands.call("start_recording"));
    // Told about once a second of the machine's time: waited for, bounded, not timed.
    const std::string two_events = R"({"eventCount":2})";
    // Ends on the first progress of two events or after about five seconds; a timeout is caught by
    // the check below, not here.
    for (int round = 0; round < 500; ++round) {
        const auto told = recorder.events_named("recording-progress");
        if (std::find(told.begin(), told.end(), two_events) != told.end()) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(recorder.commands.call("stop_recording"));

    // Every count came before the recording's end, so a page never takes a count for a recording that runs
    // on.
    std::vector<std::string> order;
    // Keeps the order of only progress and stop events, as the shell emitted them.
    for (const auto& event : recorder.commands.shell().emitted_events()) {
        if (event.name == "recording-progress" || event.name == "recording_stopped")
            order.push_back(event.name);
    }
    ASSERT_FALSE(order.empty());
    // The stop being last and single shows no progress was emitted after it.
    EXPECT_EQ(order.back(), "recording_stopped");
    EXPECT_EQ(std::count(order.begin(), order.end(), "recording_stopped"), 1);
    const auto told = recorder.events_named("recording-progress");
    EXPECT_NE(std::find(told.begin(), told.end(), two_events), told.end());
}

// A macro never clicks the application that plays it. A click whose application is gone finds none of our
// own elements of its name, and is not posted at its recorded place whatever lies there (wrong target: our
// window, or any other): the result tells its window as not open, which it is.
TEST(RecordingCommands, PlayedClicksNeverGoIntoOurOwnWindows) {
    struct Case {
        std::string name;
        platform::Rect our_window;
        std::vector<platform::EventType> posted;
        std::string message;
        bool plain = false;  // recorded with neither element nor window, as older macros were
    };
    using platform::EventType;
    // A click recorded with element and window is never posted, whatever covers (200, 150). A
    // plain click is posted at its recorded place unless our window covers it: {0, 0, 400, 300}
    // does and {500, 500, 300, 200} does not.
    const Case cases[] = {
        {"our window elsewhere",
         {500, 500, 300, 200},
         {},
         "Playing back 1 events; 1 click did not play: 'Editor' is not open"},
        {"our window over the place",
         {0, 0, 400, 300},
         {},
         "Playing back 1 events; 1 click did not play: 'Editor' is not open"},
        {"a plain click, our window elsewhere",
         {500, 500, 300, 200},
         {EventType::LeftMouseDown, EventType::LeftMouseUp},
         "Playing back 1 events",
         true},
        {"a plain click, our window over the place",
         {0, 0, 400, 300},
         {},
         "Playing back 1 events; 1 click did not play: its place is covered by Pelliquart's window",
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree_clock = std::make_shared<VirtualClock>();
        auto tree = std::make_shared<FakeAccessibility>(*tree_clock);
        // This process's pid makes the tree's application our own, the same pid smart_steps is
        // given.
        auto* own = tree->add_application(getpid(), "com.pelliquart.app", "Pelliquart");
        auto* window =
            tree->add_child(own, {.role = "AXWindow", .title = "Pelliquart", .frame = test.our_window});
        // An item titled View like the recorded element, placed in our window so a lookup by name
        // could find it.
        tree->add_child(window, {.role = "AXMenuItem",
                                 .title = "View",
                                 .frame = platform::Rect{test.our_window.x + 10, test.our_window.y, 40, 20}});
        tree->set_windows(
            {{{getpid(), "com.pelliquart.app", "Pelliquart", {test.our_window.x, test.our_window.y}},
              test.our_window}});
        // The engine plays clicks through smart_steps over this tree and clock.
        EngineFixture engine{automation::smart_steps(tree, tree_clock, getpid()).click};

        MacroEvent click;
        click.type = static_cast<std::uint32_t>(EventType::LeftMouseDown);
        click.click_type = "left";
        click.x = 200;
        click.y = 150;
        ElementInfo view;
        view.role = "AXMenuItem";
        view.title = "View";
        view.app_bundle_id = "org.example.Editor";
        view.original_x = 200;
        view.original_y = 150;
        if (!test.plain) {
            click.element = view;
            // No window titled Editor is in the tree's list, so the result reports it as not open.
            click.window = WindowInfo{"org.example.Editor", "Editor", 100, 100};
        }
        auto played = automation::play_events(engine.ready(), {click});
        ASSERT_TRUE(played) << played.error();
        EXPECT_EQ(played->message, test.message);
        std::vector<EventType> posted;
        for (const auto& event : engine.platform->posted()) {
            // Any click that is posted goes to its recorded place.
            EXPECT_EQ(event.point, (platform::Point{200, 150}));
            posted.push_back(event.mouse_type);
        }
        EXPECT_EQ(posted, test.posted);
    }
}

}  // namespace
}  // namespace pelliquart::testing
