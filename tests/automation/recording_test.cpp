#include "automation/recording.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "automation/automation_status.h"
#include "automation/element_capture.h"
#include "engine_fixture.h"
#include "model/json.h"
#include "support/answerless_accessibility.h"
#include "support/fake_accessibility.h"
#include "support/log_capture.h"

namespace pelliquart::automation {
namespace {

using platform::CapturedEvent;
using platform::EventType;

CapturedEvent key(std::uint16_t code, std::uint64_t flags = 0, EventType type = EventType::KeyDown) {
    CapturedEvent event;
    event.type = type;
    event.key_code = code;
    event.flags = flags;
    return event;
}
CapturedEvent click(double x, double y, EventType type = EventType::LeftMouseDown) {
    CapturedEvent event;
    event.type = type;
    event.location = {x, y};
    event.click_state = 1;
    return event;
}

Json data_of(const AutomationResult& result) {
    return Json::parse(result.data_json.value_or("null"));
}

// Waits, bounded, for a condition that another thread brings about.
template <class Condition>
bool eventually(Condition condition) {
    for (int round = 0; round < 2000; ++round) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

struct Recording {
    testing::EngineFixture engine;
    std::shared_ptr<testing::FakeAccessibility> tree =
        std::make_shared<testing::FakeAccessibility>(*engine.clock);
    Manager& manager = engine.ready();
    testing::FakeNode* button = nullptr;

    Recording() {
        auto* app = tree->add_application(30, "org.example.Fixture", "Fixture");
        auto* window = tree->add_child(
            app, {.role = "AXWindow", .title = "Fixture", .frame = platform::Rect{0, 0, 400, 400}});
        button = tree->add_child(
            window, {.role = "AXButton", .title = "Count", .frame = platform::Rect{100, 100, 50, 20}});
    }
};

TEST(Recording, StopAnswersTheStepsOfWhatWasCaptured) {
    Recording recording;
    // h, i typed, a click on the button with its release, then a click where nothing is.
    recording.engine.platform->script_capture({key(4), key(4, 0, EventType::KeyUp), key(34)});
    recording.engine.platform->script_capture({click(120, 110), click(120, 110, EventType::LeftMouseUp)});
    recording.engine.platform->script_capture({click(900, 900)});
    auto started = start_intent_recording(recording.manager, recording.tree);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->message, "Recording started (intent mode)");
    EXPECT_EQ(started->data_json, R"({"recording":true,"mode":"intent"})");
    EXPECT_EQ(recording.manager.status_snapshot().state, AutomationStatus::Recording);

    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->message, "Recording stopped - captured 3 steps (intent mode)");
    const auto data = data_of(*stopped);
    EXPECT_EQ(data["stepCount"], 3);
    EXPECT_EQ(data["mode"], "intent");
    const auto& groups = data["groupedEvents"];
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0]["summary"], "Type hi");
    EXPECT_EQ(groups[1]["summary"], "Click 'Count' button");
    EXPECT_EQ(groups[1]["events"][0]["element"]["appBundleId"], "org.example.Fixture");
    EXPECT_EQ(groups[2]["type"], "mouse_move");
    EXPECT_EQ(groups[3]["summary"], "Left click at (900, 900)");
    // The key up is in no step: the handed-over list leaves it out and the positions count in that list.
    EXPECT_EQ(data["eventCount"], 5);
    EXPECT_EQ(data["events"].size(), 5u);
    std::vector<std::uint64_t> positions;
    for (const auto& group : groups) {
        for (const auto& index : group["eventIndices"])
            positions.push_back(index.get<std::uint64_t>());
    }
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    const auto status = recording.manager.status_snapshot();
    EXPECT_EQ(status.state, AutomationStatus::Ready);
    EXPECT_FALSE(status.recording);
    EXPECT_EQ(status.recorded_event_count, 3u);
}

TEST(Recording, TheElementIsTheOneUnderTheClickWhenItWasMade) {
    Recording recording;
    // How many calls one capture makes, so the test knows when the recorder's capture is done.
    (void)capture_element_at_point(*recording.tree, 120, 110);
    const auto calls_per_capture = recording.tree->calls();
    recording.engine.platform->script_capture({click(120, 110)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] { return recording.tree->calls() >= 2 * calls_per_capture; }));
    // A dialog that closed, a menu that went away: at the stop the point shows something else.
    recording.button->title = "Gone";
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(data_of(*stopped)["groupedEvents"][0]["summary"], "Click 'Count' button");
}

TEST(Recording, AClickWhoseCaptureFoundNothingKeepsNothing) {
    Recording recording;
    // The recorder's capture asks the tree what this one does; once all its calls are answered, its "nothing
    // there" is fixed and the stop only has to collect it. A call made is not yet a call answered.
    ASSERT_TRUE(capture_click_target(*recording.tree, 900, 900).has_value());
    const auto calls_per_capture = recording.tree->answered();
    recording.engine.platform->script_capture({click(900, 900)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] { return recording.tree->answered() >= 2 * calls_per_capture; }));
    // A window that opens under the click after it was made is not what was clicked.
    auto* other = recording.tree->add_application(31, "org.example.Later", "Later");
    recording.tree->add_child(
        other, {.role = "AXWindow", .title = "Later", .frame = platform::Rect{800, 800, 200, 200}});
    const auto calls_before_stop = recording.tree->calls();
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped);
    const auto data = data_of(*stopped);
    const auto& step = data["groupedEvents"][0];
    EXPECT_EQ(step["summary"], "Left click at (900, 900)");
    EXPECT_FALSE(step["events"][0].contains("element") && !step["events"][0]["element"].is_null());
    // The stop asked the tree nothing more.
    EXPECT_EQ(recording.tree->calls(), calls_before_stop);
}

// A click keeps the window that took its press as the platform had it at the press, and the element under it
// only while that window is still the one there: a dialog that the click closed leaves no element of the
// window it covered.
TEST(Recording, AClickKeepsTheWindowOfItsPressAndNoElementOfAWindowThatCameAfter) {
    const platform::ScreenWindow main_window{.pid = 30, .title = "Fixture", .origin = {0, 0}, .id = 1};
    const platform::ScreenWindow dialog{
        .pid = 30, .title = "Go To", .origin = {90, 90}, .window_type = "dialog", .transient = true, .id = 7};
    const auto pressed_in = [](std::optional<platform::ScreenWindow> window, bool told = true) {
        CapturedEvent press = click(120, 110);
        press.window = std::move(window);
        press.window_told = told;
        return press;
    };
    const Json main_record =
        Json::parse(R"({"appId":"org.example.Fixture","title":"Fixture","x":0.0,"y":0.0})");
    struct Case {
        const char* name;
        CapturedEvent press;
        std::string summary;
        Json window;  // null: none
    };
    const Case cases[] = {
        {"the window of the press is still there", pressed_in(main_window), "Click 'Count' button",
         main_record},
        {"the dialog of the press is gone", pressed_in(dialog), "Left click at (120, 110)",
         Json::parse(R"({"appId":"org.example.Fixture","title":"Go To","x":90.0,"y":90.0,)"
                     R"("windowType":"dialog","transient":true})")},
        {"the press met the bare desktop", pressed_in(std::nullopt), "Left click at (120, 110)", nullptr},
        {"a capture that cannot tell the window", pressed_in(dialog, false), "Click 'Count' button",
         main_record},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recording recording;
        recording.tree->set_windows({{main_window, platform::Rect{0, 0, 400, 400}}});
        recording.engine.platform->script_capture({test.press});
        ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
        auto stopped = native_stop_recording(recording.manager);
        ASSERT_TRUE(stopped);
        const auto data = data_of(*stopped);
        const auto& step = data["groupedEvents"][0];
        EXPECT_EQ(step["summary"], test.summary);
        const auto& press = data["events"][0];
        EXPECT_EQ(press.contains("window") ? press["window"] : Json(nullptr), test.window);
    }
}

// A capture that got no answer (the application did not answer in time) is no "nothing there": the stop
// tries it again, and the click keeps the element and the window found then.
TEST(Recording, AClickWhoseCaptureGotNoAnswerIsCapturedAgainAtTheStop) {
    Recording recording;
    recording.tree->set_windows(
        {{{30, "org.example.Fixture", "Fixture", {0, 0}}, platform::Rect{0, 0, 400, 400}}});
    recording.tree->set_unanswered(true);
    recording.engine.platform->script_capture({click(120, 110)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] { return recording.tree->calls() >= 1; }));
    recording.tree->set_unanswered(false);
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped);
    const auto data = data_of(*stopped);
    const auto& step = data["groupedEvents"][0];
    EXPECT_EQ(step["summary"], "Click 'Count' button");
    EXPECT_EQ(step["events"][0]["window"],
              Json::parse(R"({"appId":"org.example.Fixture","title":"Fixture","x":0.0,"y":0.0})"));
}

// An application that stopped answering holds the stop for a bounded time as a whole, however many clicks
// wait for their capture and however long each capture takes, and a quit ends those captures at once.
TEST(Recording, CapturesAgainAtTheStopAreBoundedAndEndWithAQuit) {
    using namespace std::chrono_literals;
    constexpr std::size_t clicks = 50;
    struct Case {
        const char* name;
        bool quit;
        platform::Clock::Duration call_cost;
        std::size_t captures;  // made at the stop
    };
    // One call each: the captures that end within the limit, a second one of two seconds would not. The count
    // is the bound that can be asserted: the clock is shared with the recorder's own capture thread, whose
    // calls still under way when the stop began move it on too.
    const Case cases[] = {
        {"no quit, captures of a second", false, 1s, 3},
        {"no quit, captures of two seconds: a second would end past the limit", false, 2s, 1},
        {"a quit during the first capture", true, 1s, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recording recording;
        recording.tree->set_unanswered(true);
        recording.tree->set_call_cost(test.call_cost);
        recording.engine.platform->script_capture(std::vector<CapturedEvent>(clicks, click(120, 110)));
        ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
        ASSERT_TRUE(eventually([&] { return recording.tree->calls() >= clicks; }));
        const auto calls_before_stop = recording.tree->calls();
        if (test.quit) {
            recording.engine.clock->on_sleep([&](auto) {
                if (recording.tree->calls() > calls_before_stop) recording.manager.close_input();
            });
        }
        testing::LogCapture log;
        auto stopped = native_stop_recording(recording.manager);
        recording.engine.clock->on_sleep({});
        ASSERT_TRUE(stopped);
        EXPECT_EQ(recording.tree->calls() - calls_before_stop, test.captures);
        if (!test.quit) {
            const auto expected =
                fmt::format("{} clicks keep no element: their capture at the stop ran out of time",
                            clicks - test.captures);
            const auto messages = log.messages();
            EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end());
        }
    }
}

// An application that answers no call until it is let answer, and then answers so slowly (a second a call,
// on the clock) that a description of its element goes on call after call for as long as it is not cut short.
class EndlessDescriptions final : public testing::AnswerlessAccessibility {
  public:
    explicit EndlessDescriptions(platform::Clock& clock) : clock_(clock) {}

    std::atomic<bool> answering{false};
    std::atomic<std::size_t> calls{0};

    platform::Lookup<platform::DescribedElement> describe_element_at_point(platform::Point, int,
                                                                           std::stop_token cancel) override {
        if (!answering) {
            call();
            return std::unexpected(platform::NoAnswer{});
        }
        for (int more = 0; more < 60 && !cancel.stop_requested(); ++more) {
            call();
            // The stop's watch looks at the clock every few milliseconds of the machine's.
            for (int wait = 0; wait < 50 && !cancel.stop_requested(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::unexpected(platform::NoAnswer{});
    }

  private:
    void call() {
        ++calls;
        clock_.sleep_for(std::chrono::seconds(1));
    }
    platform::Clock& clock_;
};

// The stop's limit holds also for a capture under way when it passes: the capture ends at its next call
// instead of holding the stop for as long as the application goes on answering.
TEST(Recording, ACaptureAtTheStopUnderWayAtTheLimitEndsThere) {
    testing::EngineFixture engine;
    Manager& manager = engine.ready();
    auto tree = std::make_shared<EndlessDescriptions>(*engine.clock);
    engine.platform->script_capture({click(120, 110)});
    ASSERT_TRUE(start_intent_recording(manager, tree));
    // The recorder's own capture got no answer: the stop captures the click again.
    ASSERT_TRUE(eventually([&] { return tree->calls.load() >= 1; }));
    tree->answering = true;
    const auto calls_before_stop = tree->calls.load();
    const auto began = engine.clock->now();
    ASSERT_TRUE(native_stop_recording(manager));
    // The calls of the limit's three seconds and the one under way as it passed.
    EXPECT_LE(tree->calls.load() - calls_before_stop, 4u);
    // The clock also moves by the few milliseconds the stop's watch waits between its looks, more of them on
    // a loaded machine.
    EXPECT_LE(engine.clock->now() - began, click_recapture_limit + std::chrono::milliseconds(1100));
}

TEST(Recording, RefusedAndFailedStarts) {
    struct Case {
        std::string name;
        bool trusted;
        bool capture_fails;
        bool already_recording;
        std::string error;
        AutomationStatus state_after;
    };
    const Case cases[] = {
        {"untrusted", false, false, false,
         "Accessibility permissions are required for native automation engine",
         AutomationStatus::PermissionDenied},
        {"a capture that cannot open", true, true, false,
         "Failed to create native event tap for intent recording: fake capture failure",
         AutomationStatus::Ready},
        {"already recording", true, false, true, "Already recording", AutomationStatus::Recording},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recording recording;
        if (test.already_recording) {
            ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
        }
        recording.engine.platform->set_trusted(test.trusted);
        recording.engine.platform->set_failures({.capture = test.capture_fails});
        auto started = start_intent_recording(recording.manager, recording.tree);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), test.error);
        EXPECT_EQ(recording.manager.status_snapshot().state, test.state_after);
        // A failed start leaves no session behind; a refused one leaves the running recording alone.
        EXPECT_EQ(native_stop_recording(recording.manager).has_value(), test.already_recording);
    }
}

// What a kill would keep of a recording under way: its events handed over in tails, each only what came since
// the last, which grouped as the draft groups them read back as the steps a stop gives (without elements).
TEST(Recording, TheEventsSinceTheLastTailGroupAsTheStopsSteps) {
    Recording recording;
    EXPECT_FALSE(recording_events_since(recording.manager, 0, 0).has_value());
    recording.engine.platform->script_capture({key(4), key(4, 0, EventType::KeyUp), key(34)});
    recording.engine.platform->script_capture({click(900, 900), click(900, 900, EventType::LeftMouseUp)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    std::optional<RecordingTail> first;
    ASSERT_TRUE(eventually([&] {
        first = recording_events_since(recording.manager, 0, 0);
        return first && first->events.size() == 5;
    }));
    EXPECT_NE(first->session, 0u);
    EXPECT_EQ(first->from, 0u);
    struct Case {
        const char* name;
        std::uint64_t session;
        std::size_t from;
        std::size_t answered_from;
        std::size_t events;
    };
    const Case cases[] = {
        {"nothing new", first->session, 5, 5, 0},
        {"the last two again", first->session, 3, 3, 2},
        {"past the end, after the end was taken back", first->session, 9, 5, 0},
        {"another recording's count: from the first", first->session + 1, 3, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tail = recording_events_since(recording.manager, c.session, c.from);
        ASSERT_TRUE(tail);
        EXPECT_EQ(tail->session, first->session);
        EXPECT_EQ(tail->from, c.answered_from);
        EXPECT_EQ(tail->events.size(), c.events);
    }
    const auto kept =
        Json::parse(group_recorded_events_json(first->events, platform::default_drag_threshold));
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped) << stopped.error();
    const auto steps = data_of(*stopped)["groupedEvents"];
    ASSERT_EQ(kept["groupedEvents"].size(), steps.size());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        EXPECT_EQ(kept["groupedEvents"][index]["summary"], steps[index]["summary"]);
        EXPECT_EQ(kept["groupedEvents"][index]["eventIndices"], steps[index]["eventIndices"]);
    }
    EXPECT_EQ(kept["events"].size(), data_of(*stopped)["events"].size());
}

// The draft kept against a kill takes the last events as the stop begins: all of them are still the
// recording's then, so that a stop whose answer no page takes in leaves them in the draft.
TEST(Recording, AStopLetsTheDraftTakeEveryEventBeforeTheyAreTaken) {
    Recording recording;
    std::vector<std::size_t> seen;
    recording.manager.set_recording_stop_hook([&] {
        const auto tail = recording_events_since(recording.manager, 0, 0);
        seen.push_back(tail ? tail->events.size() : 0);
    });
    recording.engine.platform->script_capture({key(4), key(4, 0, EventType::KeyUp), key(34)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] {
        const auto tail = recording_events_since(recording.manager, 0, 0);
        return tail && tail->events.size() == 3;
    }));
    ASSERT_TRUE(native_stop_recording(recording.manager));
    EXPECT_EQ(seen, std::vector<std::size_t>{3});
}

TEST(Recording, StopWithoutSessionChangesNothing) {
    Recording recording;
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "No active recording session");
    EXPECT_EQ(recording.manager.status_snapshot().state, AutomationStatus::Ready);
}

TEST(Recording, StopShortcutEndsTheRecorderButNotTheSession) {
    testing::LogCapture log;
    Recording recording;
    recording.engine.platform->script_capture({key(4), key(34), key(36), key(53, platform::flags::control)});
    std::atomic<int> told{0};
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree, [&] { ++told; }));
    // The recorder ends by itself; the engine stays Recording until the stop.
    ASSERT_TRUE(eventually([&] {
        const auto messages = log.messages();
        return std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
            return m.starts_with("[RECORD-DEBUG] intent recording thread done");
        });
    }));
    EXPECT_EQ(recording.manager.status_snapshot().state, AutomationStatus::Recording);
    EXPECT_EQ(told.load(), 1);
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(data_of(*stopped)["stepCount"], 2);
    const auto messages = log.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[RECORD-DEBUG] Failed to send stop signal to intent recording thread"),
              messages.end());
}

// A recording stopped from the tray's menu saw the click that opened that menu (on the panel, not a pop-up),
// perhaps the menu's own press, and the Escape that closed it: they are not the user's macro. A stop from the
// pages keeps every event, since the presses on our own windows were never recorded.
TEST(Recording, AStopFromTheTrayMenuLeavesOutTheMenusOpening) {
    const auto on_popup = [](CapturedEvent event) {
        event.to_popup = true;
        return event;
    };
    const std::vector<CapturedEvent> typed = {key(4), key(4, 0, EventType::KeyUp), key(34)};
    const std::vector<CapturedEvent> clicked = {click(120, 110), click(120, 110, EventType::LeftMouseUp)};
    const std::vector<CapturedEvent> tray = {click(1474, 12), click(1474, 12, EventType::LeftMouseUp),
                                             key(53), key(53, 0, EventType::KeyUp)};
    const std::vector<CapturedEvent> tray_with_item = {
        click(1474, 12), click(1474, 12, EventType::LeftMouseUp), on_popup(click(1470, 40))};
    struct Case {
        const char* name;
        std::vector<std::vector<CapturedEvent>> captured;
        StopOrigin origin;
        std::vector<std::string> summaries;
        int step_count;  // the readable actions counted
    };
    const Case cases[] = {
        {"from the pages everything stays",
         {typed, clicked, tray},
         StopOrigin::Pages,
         {"Type hi", "Click 'Count' button", "Move mouse to (120, 110)", "Left click at (1474, 12)",
          "Move mouse to (1474, 12)", "Press Escape"},
         4},
        {"from the tray the click on its icon and the Escape go",
         {typed, clicked, tray},
         StopOrigin::TrayMenu,
         {"Type hi", "Click 'Count' button", "Move mouse to (120, 110)"},
         2},
        {"from the tray the menu's own press goes too",
         {typed, clicked, tray_with_item},
         StopOrigin::TrayMenu,
         {"Type hi", "Click 'Count' button", "Move mouse to (120, 110)"},
         2},
        {"from the tray with no click seen nothing goes", {typed}, StopOrigin::TrayMenu, {"Type hi"}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recording recording;
        for (const auto& events : test.captured)
            recording.engine.platform->script_capture(events);
        ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
        auto stopped = native_stop_recording(recording.manager, test.origin);
        ASSERT_TRUE(stopped) << stopped.error();
        const auto data = data_of(*stopped);
        std::vector<std::string> summaries;
        for (const auto& group : data["groupedEvents"])
            summaries.push_back(group["summary"].get<std::string>());
        EXPECT_EQ(summaries, test.summaries);
        EXPECT_EQ(data["stepCount"], test.step_count);
    }
}

// The tray's menu quits while recording and the user keeps the application: the recording goes on, and its
// stop's steps are without the menu's opening. Guards against the tray's icon, its Quit and what came between
// replaying as the macro's own clicks.
TEST(Recording, ATrayMenuQuitLeavesOutTheMenusOpeningAndTheRecordingGoesOn) {
    const auto on_popup = [](CapturedEvent event) {
        event.to_popup = true;
        return event;
    };
    Recording recording;
    const auto events_so_far = [&] {
        const auto tail = recording_events_since(recording.manager, 0, 0);
        return tail ? tail->events.size() : std::size_t{0};
    };
    recording.engine.platform->script_capture({key(4), key(4, 0, EventType::KeyUp), key(34)});
    recording.engine.platform->script_capture({click(120, 110), click(120, 110, EventType::LeftMouseUp)});
    recording.engine.platform->script_capture(
        {click(1474, 12), click(1474, 12, EventType::LeftMouseUp), on_popup(click(1405, 93))});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] { return events_so_far() == 8; }));

    // The recording's thread waits on the virtual clock whenever the capture holds nothing: three such waits
    // after the request, and it has taken the request in and acted on it.
    std::atomic<int> waits{0};
    recording.engine.clock->on_sleep([&](platform::Clock::TimePoint) { ++waits; });
    leave_out_tray_menu_quit(recording.manager);
    const int asked_at = waits.load();
    ASSERT_TRUE(eventually([&] { return waits.load() >= asked_at + 3; }));
    recording.engine.clock->on_sleep({});
    recording.engine.platform->script_capture({click(1405, 93, EventType::LeftMouseUp), key(37)});

    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped) << stopped.error();
    const auto data = data_of(*stopped);
    std::vector<std::string> summaries;
    for (const auto& group : data["groupedEvents"])
        summaries.push_back(group["summary"].get<std::string>());
    EXPECT_EQ(summaries, (std::vector<std::string>{"Type hi", "Click 'Count' button",
                                                   "Move mouse to (120, 110)", "Type l"}));
    EXPECT_EQ(data["stepCount"], 2);
}

TEST(Recording, InterruptedCaptureIsOpenedAgain) {
    testing::LogCapture log;
    Recording recording;
    recording.engine.platform->script_capture({key(4), key(34)});
    recording.engine.platform->script_capture_interruption();
    recording.engine.platform->script_capture({key(36)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    ASSERT_TRUE(eventually([&] { return recording.engine.platform->captures_opened() == 2; }));
    auto stopped = native_stop_recording(recording.manager);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(data_of(*stopped)["groupedEvents"].size(), 2u);  // Type hi, Press Return
    const auto records = log.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const testing::CapturedRecord& record) {
        return record.level == logging::LogLevel::Warn &&
               record.message.find("interrupted") != std::string::npos;
    }));
}

TEST(Recording, ConcurrentStopsAnswerOneRecording) {
    Recording recording;
    recording.engine.platform->script_capture({click(120, 110)});
    ASSERT_TRUE(start_intent_recording(recording.manager, recording.tree));
    std::expected<AutomationResult, std::string> first;
    std::expected<AutomationResult, std::string> second;
    std::thread other([&] { second = native_stop_recording(recording.manager); });
    first = native_stop_recording(recording.manager);
    other.join();
    EXPECT_NE(first.has_value(), second.has_value());
    EXPECT_EQ(first ? second.error() : first.error(), "No active recording session");
}

}  // namespace
}  // namespace pelliquart::automation
