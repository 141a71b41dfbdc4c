// A press is a click or a drag by the desktop's drag threshold, the same for grouping and for playback:
// recorded through the fake platform, grouped with the fake accessibility tree, played with the smart clicks.
#include "automation/drag_decision.h"

#include <gtest/gtest.h>

#include "automation/playback.h"
#include "automation/recording.h"
#include "automation/recording_commands.h"
#include "engine_fixture.h"
#include "model/json.h"
#include "support/fake_accessibility.h"

namespace pelliquart::automation {
namespace {

using platform::CapturedEvent;
using platform::EventType;
using platform::Point;

// The desk: a window with a close button and a counting button, the engine whose clicks on recorded
// elements search that tree.
struct Desk {
    // The process id handed to smart_click_step; it differs from the fixture application's 30.
    static constexpr std::int32_t own_pid = 99;
    // Members are built in declaration order: the clock before the tree that reads it, the tree
    // before the engine step that searches it, and the engine before the manager taken from it.
    // Reordering these fields would hand out unbuilt objects.
    std::shared_ptr<testing::VirtualClock> tree_clock = std::make_shared<testing::VirtualClock>();
    std::shared_ptr<testing::FakeAccessibility> tree =
        std::make_shared<testing::FakeAccessibility>(*tree_clock);
    testing::EngineFixture engine{smart_click_step(tree, tree_clock, own_pid)};
    Manager& manager = engine.ready();
    testing::FakeNode* button = nullptr;

    // The frames fix the points the cases press. Count spans x 100–150 and y 100–120, so its
    // centre is (125, 110). Close spans x 370–400 and y 0–20, so its centre is (385, 10), at the
    // window's top right.
    Desk() {
        auto* app = tree->add_application(30, "org.example.Fixture", "Fixture");
        auto* window = tree->add_child(
            app, {.role = "AXWindow", .title = "Fixture", .frame = platform::Rect{0, 0, 400, 400}});
        tree->add_child(window, {.role = "AXButton",
                                 .title = "Close",
                                 .frame = platform::Rect{370, 0, 30, 20},
                                 .subrole = "AXCloseButton"});
        button = tree->add_child(
            window, {.role = "AXButton", .title = "Count", .frame = platform::Rect{100, 100, 50, 20}});
    }
};

CapturedEvent pointer(EventType type, Point at) {
    CapturedEvent event;
    event.type = type;
    event.location = at;
    // Only presses and releases carry a click count of 1; dragged events keep 0.
    event.click_state = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp ? 1 : 0;
    return event;
}

// A press at `from`, the hand moving to `from` + (dx, dy) in up to four dragged events, the release there.
std::vector<CapturedEvent> pressed_and_moved(Point from, double dx, double dy) {
    std::vector<CapturedEvent> events = {pointer(EventType::LeftMouseDown, from)};
    const double distance = std::max(std::abs(dx), std::abs(dy));
    // At most four dragged events, one per whole pixel below that: dx 9 gives four at 2.25 px
    // steps, dx 1 gives one, and dx 0 gives none, so the loop never divides by zero.
    const int moves = static_cast<int>(std::min(distance, 4.0));
    for (int move = 1; move <= moves; ++move) {
        const double part = double(move) / moves;
        events.push_back(pointer(EventType::LeftMouseDragged, {from.x + dx * part, from.y + dy * part}));
    }
    events.push_back(pointer(EventType::LeftMouseUp, {from.x + dx, from.y + dy}));
    return events;
}

std::vector<testing::PostedEvent> button_events(const std::vector<testing::PostedEvent>& posted) {
    std::vector<testing::PostedEvent> buttons;
    for (auto event : posted) {
        if (event.kind != testing::PostedEvent::Kind::Mouse || event.mouse_type == EventType::MouseMoved)
            continue;
        // Resets `at` to its default, as in events built by `button`, so equality rests on kind,
        // type and point; moves are dropped because only button events are compared.
        event.at = {};
        buttons.push_back(event);
    }
    return buttons;
}

testing::PostedEvent button(EventType type, Point at) {
    testing::PostedEvent posted;
    posted.kind = testing::PostedEvent::Kind::Mouse;
    posted.mouse_type = type;
    posted.point = at;
    return posted;
}

// Each case records through a fresh Desk, checks the grouped steps in the stopped recording's
// JSON, then plays the recorded events and compares the posted button events.
TEST(DragDecision, AClickThatMovedALittleStaysAClickAndADragFollowsItsPath) {
    enum class Played { Click, Drag, Skipped };
    struct Case {
        const char* name;
        double threshold;
        Point pressed;
        double dx;
        double dy;
        Played played;
        const char* summary;
    };
    constexpr double usual = platform::default_drag_threshold;
    const Point count{125, 110};
    const Point close{385, 10};
    // Under the default threshold, 7 px stays a click and 9 px becomes a drag. The last two cases
    // judge the press against the threshold the platform was given: 15 px is a click under 20, and
    // 3 px is a drag under 2.
    const Case cases[] = {
        {"a still click", usual, count, 0, 0, Played::Click, "Click 'Count' button"},
        {"1 px of movement", usual, count, 1, 0, Played::Click, "Click 'Count' button"},
        {"3 px of movement", usual, count, -3, 2, Played::Click, "Click 'Count' button"},
        {"7 px of movement", usual, count, 0, 7, Played::Click, "Click 'Count' button"},
        {"9 px of movement", usual, count, 9, 0, Played::Drag, "Drag from (125, 110) to (134, 110)"},
        {"40 px of movement", usual, count, 40, -30, Played::Drag, "Drag from (125, 110) to (165, 80)"},
        {"a close button with 2 px of movement", usual, close, 2, 0, Played::Skipped, "Close 'Close'"},
        {"a desktop with a larger threshold", 20, count, 15, 0, Played::Click, "Click 'Count' button"},
        {"a desktop with a smaller threshold", 2, count, 3, 0, Played::Drag,
         "Drag from (125, 110) to (128, 110)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Desk desk;
        // Set before recording starts, so both the grouping and the playback below run under it.
        desk.engine.platform->set_drag_threshold(test.threshold);
        const auto recorded = pressed_and_moved(test.pressed, test.dx, test.dy);
        desk.engine.platform->script_capture(recorded);
        ASSERT_TRUE(start_intent_recording(desk.manager, desk.tree));
        auto stopped = native_stop_recording(desk.manager);
        ASSERT_TRUE(stopped) << stopped.error();
        const auto data = Json::parse(stopped->data_json.value_or("null"));

        // The press's step holds the press with its element and, for a drag, the whole path down to the
        // release; a click's release opens the move step after it.
        const auto& steps = data["groupedEvents"];
        ASSERT_GE(steps.size(), 1u) << steps.dump(1);
        EXPECT_EQ(steps[0]["type"], "mouse_click");
        EXPECT_EQ(steps[0]["summary"], test.summary);
        EXPECT_TRUE(steps[0]["events"][0].contains("element"));
        // A drag's step holds every recorded event; a click's step holds all but its release. Dx 9
        // records six events, all in one step. Dx 1 records three: two in the first step and the
        // release in a second.
        const std::size_t press_events = test.played == Played::Drag ? recorded.size() : recorded.size() - 1;
        EXPECT_EQ(steps[0]["events"].size(), press_events);
        EXPECT_EQ(steps.size(), test.played == Played::Drag ? 1u : 2u) << steps.dump(1);

        // Since the recording the button has moved down.
        desk.button->frame = platform::Rect{100, 180, 50, 20};
        auto events = macro_event_from_value(data["events"]);
        ASSERT_TRUE(events);
        std::vector<SmartActionEvent> decisions;
        PlaybackCallbacks callbacks;
        callbacks.smart_action = [&](const SmartActionEvent& event) { decisions.push_back(event); };
        ASSERT_TRUE(play_events(desk.manager, std::move(*events), nullptr, callbacks));

        std::vector<testing::PostedEvent> expected;
        switch (test.played) {
            case Played::Click:
                expected = {button(EventType::LeftMouseDown, {125, 190}),
                            button(EventType::LeftMouseUp, {125, 190})};
                break;
            case Played::Drag:
                for (const auto& event : recorded) {
                    expected.push_back(button(event.type, event.location));
                }
                break;
            case Played::Skipped:
                // Pressing Close is not replayed as a click: playback reports the step skipped,
                // and no button event is expected.
                EXPECT_EQ(decisions, (std::vector<SmartActionEvent>{{"close", "WindowControl", "skipped",
                                                                     "Window not found", "Close"}}));
                break;
        }
        // For Skipped, `expected` stays empty, so this also checks that nothing was pressed.
        EXPECT_EQ(button_events(desk.engine.platform->posted()), expected);
    }
}

// A Test plays a macro without its mouse-move steps, and with them the release of a click that moved a
// little: the click still plays alone where its element is now, with no move back to where it was.
TEST(DragDecision, AClickWithoutItsReleaseStepPlaysWithoutItsMovements) {
    Desk desk;
    // A 3 by 2 px movement records a press, three dragged events and a release; the first step
    // keeps the press and the three drags.
    desk.engine.platform->script_capture(pressed_and_moved({125, 110}, 3, 2));
    ASSERT_TRUE(start_intent_recording(desk.manager, desk.tree));
    auto stopped = native_stop_recording(desk.manager);
    ASSERT_TRUE(stopped) << stopped.error();
    const auto data = Json::parse(stopped->data_json.value_or("null"));
    const auto& click_step = data["groupedEvents"][0];
    ASSERT_EQ(click_step["type"], "mouse_click");
    auto events = macro_event_from_value(click_step["events"]);
    ASSERT_TRUE(events);
    ASSERT_GT(events->size(), 1u);  // the press and its small movements

    desk.button->frame = platform::Rect{100, 180, 50, 20};
    ASSERT_TRUE(play_events(desk.manager, std::move(*events)));
    std::vector<testing::PostedEvent> mouse;
    // Unlike button_events, moves are kept here, so the exact expectation also proves that no move
    // is posted toward the recorded point or along the small drags.
    for (auto event : desk.engine.platform->posted()) {
        if (event.kind != testing::PostedEvent::Kind::Mouse) continue;
        event.at = {};
        mouse.push_back(event);
    }
    EXPECT_EQ(mouse, (std::vector<testing::PostedEvent>{button(EventType::LeftMouseDown, {125, 190}),
                                                        button(EventType::LeftMouseUp, {125, 190})}));
}

TEST(DragDecision, RolesOfAPressAndItsPath) {
    // Builds a bare macro event; only presses get a click_type, so every other event keeps its
    // default.
    const auto event = [](double time, EventType type, double x, double y) {
        MacroEvent made;
        made.time = time;
        made.type = static_cast<std::uint32_t>(type);
        made.x = x;
        made.y = y;
        if (type == EventType::LeftMouseDown || type == EventType::RightMouseDown) made.click_type = "left";
        return made;
    };
    using enum DragRole;
    using T = EventType;
    struct Case {
        const char* name;
        std::vector<MacroEvent> events;
        std::vector<DragRole> roles;
    };
    // Each case lists one role per event. A path is a drag when any of its points leaves the
    // threshold, as the out-and-back case shows, and only when its release follows. Without a
    // release, or with another press first, small motion stays ClickMotion and large motion is
    // left as None.
    const Case cases[] = {
        {"exactly the threshold away is still a click",
         {event(0, T::LeftMouseDown, 10, 10), event(1, T::LeftMouseDragged, 18, 2),
          event(2, T::LeftMouseUp, 18, 2)},
         {None, ClickMotion, None}},
        {"a path that leaves and comes back is a drag",
         {event(0, T::LeftMouseDown, 10, 10), event(1, T::LeftMouseDragged, 30, 10),
          event(2, T::LeftMouseDragged, 11, 10), event(3, T::LeftMouseUp, 11, 10)},
         {Press, Motion, Motion, Release}},
        {"a key between the press and its path leaves the path to the press",
         {event(0, T::LeftMouseDown, 10, 10),
          [] {
              // An event that is neither a press nor part of a path, placed between the press and
              // its drag; it takes None and leaves the press its Press role.
              MacroEvent key;
              key.time = 1;
              key.type = 10;
              key.key_code = 36;
              return key;
          }(),
          event(2, T::LeftMouseDragged, 40, 10), event(3, T::LeftMouseUp, 40, 10)},
         {Press, None, Motion, Release}},
        {"a second press before the release leaves the first a click with its small movement",
         {event(0, T::LeftMouseDown, 10, 10), event(1, T::LeftMouseDragged, 11, 10),
          event(2, T::RightMouseDown, 11, 10), event(3, T::RightMouseUp, 11, 10)},
         {None, ClickMotion, None, None}},
        {"a press without a release whose path left the threshold: plain moves",
         {event(0, T::LeftMouseDown, 10, 10), event(1, T::LeftMouseDragged, 40, 10),
          event(2, T::LeftMouseDown, 40, 10)},
         {None, None, None}},
        {"the list ends before the release of a press that moved a little",
         {event(0, T::LeftMouseDown, 10, 10), event(1, T::LeftMouseDragged, 12, 11)},
         {None, ClickMotion}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(drag_roles(test.events, platform::default_drag_threshold), test.roles);
    }
}

}  // namespace
}  // namespace pelliquart::automation
