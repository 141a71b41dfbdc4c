/*
 * Tests the live recorder: on_intent_tap_event takes each captured platform event into an
 * IntentRecordingState, which keeps the events worth replaying as MacroEvents. It drops the stop
 * hotkey, presses on the program's own windows, the quit key and a tray menu's opening, and it
 * hands every mouse down on with its position. intent_step_count counts the steps the kept events
 * make. A virtual clock times the events, and a fake accessibility layer supplies the windows and
 * keyboard focus that decide which events keep a window. remove_left_out afterwards removes the
 * stretches marked as left out and moves per-index data along with them.
 */
#include "automation/intent_recorder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "model/macro_event.h"
#include "support/fake_accessibility.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using platform::CapturedEvent;
using platform::EventType;
namespace flag = platform::flags;

// Builds a captured key event: a key down without modifier flags unless told otherwise.
CapturedEvent key(std::uint16_t code, std::uint64_t flags = 0, EventType type = EventType::KeyDown) {
    CapturedEvent event;
    event.type = type;
    event.key_code = code;
    event.flags = flags;
    return event;
}
// Builds a captured pointer event. The expected JSON shows click_state written as clickCount only
// when it is above 1; button is the raw button number.
CapturedEvent pointer(EventType type, double x, double y, std::int64_t click_state = 0,
                      std::uint32_t button = 0) {
    CapturedEvent event;
    event.type = type;
    event.location = {x, y};
    event.click_state = click_state;
    event.button = button;
    return event;
}
// Marks an event as going to the program's own window, which the recorder leaves out together with
// its drags and release.
CapturedEvent on_own_window(CapturedEvent event) {
    event.to_own_window = true;
    return event;
}
// Note the argument order: dy comes first, then dx. The position is fixed at (3, 4).
CapturedEvent scroll(std::int32_t dy, std::int32_t dx) {
    CapturedEvent event = pointer(EventType::ScrollWheel, 3, 4);
    event.scroll_dy = dy;
    event.scroll_dx = dx;
    return event;
}

// "hello" by key downs (h e l l o), each with its key up.
std::vector<CapturedEvent> hello() {
    std::vector<CapturedEvent> events;
    // Each code gives a key down and a key up, so the stream is ten events, and the cases show the
    // recorder keeps all of them.
    for (std::uint16_t code : {4, 14, 37, 37, 31}) {
        events.push_back(key(code));
        events.push_back(key(code, 0, EventType::KeyUp));
    }
    return events;
}

// Joins two streams. The left one is taken by value, so the caller's vector is left unchanged.
std::vector<CapturedEvent> operator+(std::vector<CapturedEvent> a, const std::vector<CapturedEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one recording leaves: the kept events, the step count, whether a stop went out, and the
// positions of the mouse downs handed to the callback.
struct Recorded {
    std::vector<MacroEvent> events;
    std::size_t steps = 0;
    bool stop_sent = false;
    std::vector<std::size_t> clicks;
};

// Each call uses a fresh clock, stop channel and state, so the cases share no leftovers.
Recorded record(const std::vector<CapturedEvent>& stream) {
    testing::VirtualClock clock;
    auto stop = std::make_shared<StopChannel>();
    IntentRecordingState state(clock, stop);
    Recorded recorded;
    for (const auto& event : stream) {
        // Advancing before each event gives the first one a time of 0.25 seconds and each later
        // one 0.25 more, as the expected JSON shows.
        clock.advance(std::chrono::milliseconds(250));
        // The callback only notes the index that each mouse down was handed on with.
        on_intent_tap_event(
            state, event, [&](std::size_t index, const CapturedEvent&) { recorded.clicks.push_back(index); });
    }
    recorded.events = state.events;
    recorded.steps = intent_step_count(state);
    recorded.stop_sent = stop->received();
    return recorded;
}

TEST(IntentRecorder, StepCountsOfCaptureStreams) {
    // Control with Escape stops the recording. These three events are reused by the stop cases
    // below.
    const auto stop_key = key(53, flag::control | flag::shift);
    const auto control_press = key(59, flag::control, EventType::FlagsChanged);
    const auto shift_press = key(56, flag::control | flag::shift, EventType::FlagsChanged);
    // After the stop key nothing is kept, not even the modifier presses that led to it. A modifier
    // pressed and released before those presses stays, which is why the case with hello() and a
    // shift press and release keeps twelve events.
    struct Case {
        std::string name;
        std::vector<CapturedEvent> stream;
        std::size_t events;
        std::size_t steps;
    };
    // Each case gives the stream, how many events are kept and how many steps they make. Typing
    // counts as a step only once something flushes it, so hello() alone is ten events and no step.
    // In shift+tab, shift+a, Return, the middle key is typing that Return flushes, hence three
    // steps. As the move cases show, moves shifting less than 50 points along each axis make one
    // step, while a shift of 50 on one axis makes another.
    const Case cases[] = {
        {"typing then a click is two steps",
         hello() + std::vector{pointer(EventType::LeftMouseDown, 5, 5, 1)}, 11, 2},
        {"typing left open at the stop is no step", hello(), 10, 0},
        {"a named key flushes the typing", hello() + std::vector{key(36)}, 11, 2},
        {"a combination flushes the typing", hello() + std::vector{key(8, flag::command)}, 11, 2},
        {"shift+tab is a key press and shift+a typing",
         {key(48, flag::shift), key(0, flag::shift), key(36)},
         3,
         3},
        {"super or option with escape is a combination",
         {key(53, flag::command), key(53, flag::alternate), key(53, flag::control | flag::alternate)},
         3,
         3},
        {"a modifier key down is not recorded, caps lock is",
         {key(55), key(56), key(57), key(57, 0, EventType::KeyUp)},
         2,
         0},
        {"a keypad key is recorded without a step", {key(83), key(83, 0, EventType::KeyUp)}, 2, 0},
        {"moves under 50 points make one step",
         {pointer(EventType::MouseMoved, 0, 0), pointer(EventType::MouseMoved, 30, 0),
          pointer(EventType::MouseMoved, 49, 49)},
         3,
         1},
        {"a 50-point jump makes another",
         {pointer(EventType::MouseMoved, 0, 0), pointer(EventType::MouseMoved, 50, 0),
          pointer(EventType::MouseMoved, 60, -50)},
         3,
         3},
        {"a move after another step always counts",
         {pointer(EventType::MouseMoved, 0, 0), pointer(EventType::LeftMouseDown, 0, 0, 1),
          pointer(EventType::MouseMoved, 1, 1)},
         3,
         3},
        {"a double click is two click steps",
         {pointer(EventType::LeftMouseDown, 1, 1, 1), pointer(EventType::LeftMouseUp, 1, 1, 1),
          pointer(EventType::LeftMouseDown, 1, 1, 2), pointer(EventType::LeftMouseUp, 1, 1, 2)},
         4,
         2},
        {"scrolls, ups and drags make no step",
         {scroll(-3, 0), pointer(EventType::LeftMouseDragged, 9, 9), pointer(EventType::RightMouseUp, 9, 9)},
         3,
         0},
        {"other-button drags are not recorded", {pointer(EventType::OtherMouseDragged, 1, 1)}, 0, 0},
        {"the stop key leaves no trace: its presses, its key down and what follows",
         {control_press, shift_press, stop_key, key(53, flag::control | flag::shift, EventType::KeyUp),
          key(56, flag::control, EventType::FlagsChanged), key(59, 0, EventType::FlagsChanged), stop_key},
         0,
         0},
        {"control and escape alone stop too", {control_press, key(53, flag::control), key(4)}, 0, 0},
        {"a modifier released before the stop key stays",
         hello() + std::vector{key(56, flag::shift, EventType::FlagsChanged),
                               key(56, 0, EventType::FlagsChanged), control_press, key(53, flag::control)},
         12, 0},
        {"a press on our own window is left out with its drags and release",
         {on_own_window(pointer(EventType::LeftMouseDown, 5, 5, 1)),
          pointer(EventType::LeftMouseDragged, 6, 6), pointer(EventType::LeftMouseUp, 6, 6, 1),
          pointer(EventType::LeftMouseDown, 7, 7, 1), pointer(EventType::LeftMouseUp, 7, 7, 1)},
         2,
         1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Only counts are compared here; the next test checks the members of the events.
        const auto recorded = record(test.stream);
        EXPECT_EQ(recorded.events.size(), test.events);
        EXPECT_EQ(recorded.steps, test.steps);
    }
}

// Feeds one of each pointer type, two keys and a scroll, then compares the written events, which
// show how each captured member becomes a MacroEvent member.
TEST(IntentRecorder, EventMembersFollowTheirType) {
    const auto recorded = record({
        pointer(EventType::LeftMouseDown, 10.5, 20, 1),
        pointer(EventType::RightMouseDown, 1, 2, 2, 1),
        pointer(EventType::OtherMouseDown, 3, 4, 1, 4),
        pointer(EventType::LeftMouseUp, 10.5, 20, 1),
        pointer(EventType::LeftMouseDragged, 11, 21),
        key(0, flag::shift | flag::alpha_shift),
        key(8, flag::secondary_function | flag::shift | flag::control | flag::alternate | flag::command,
            EventType::KeyUp),
        scroll(-3, 2),
    });
    // Read against the input: clickCount appears only when the click state is above 1, and
    // releases and drags carry no click type. The caps lock flag is dropped from the shift key's
    // flags. All five modifiers are written in the order cmd, alt, ctrl, shift, fn, and the
    // scroll's dy of -3 and dx of 2 keep their signs.
    EXPECT_EQ(
        write_macro_events_json(recorded.events),
        R"([{"time":0.25,"type":1,"x":10.5,"y":20.0,"clickType":"left","keyCode":null,"flags":null},)"
        R"({"time":0.5,"type":3,"x":1.0,"y":2.0,"clickType":"right","keyCode":null,"flags":null,"clickCount":2},)"
        R"({"time":0.75,"type":25,"x":3.0,"y":4.0,"clickType":"middle","keyCode":null,"flags":null},)"
        R"({"time":1.0,"type":2,"x":10.5,"y":20.0,"clickType":null,"keyCode":null,"flags":null},)"
        R"({"time":1.25,"type":6,"x":11.0,"y":21.0,"clickType":null,"keyCode":null,"flags":null},)"
        R"({"time":1.5,"type":10,"x":null,"y":null,"clickType":null,"keyCode":0,"flags":["shift"]},)"
        R"({"time":1.75,"type":11,"x":null,"y":null,"clickType":null,"keyCode":8,"flags":["cmd","alt","ctrl","shift","fn"]},)"
        R"({"time":2.0,"type":22,"x":3.0,"y":4.0,"clickType":null,"keyCode":null,"flags":null,"scrollDx":2.0,"scrollDy":-3.0}])");
    // Every mouse down is handed on for its element, with its position in the list.
    EXPECT_EQ(recorded.clicks, (std::vector<std::size_t>{0, 1, 2}));
}

// Which events keep a window: a scroll step the one the capture saw under the pointer, the first key of a
// typing run (after a click, or from the start) and a key where the keyboard moved to another window the
// window holding the keyboard; every other key stays in its run's window and keeps none.
TEST(IntentRecorder, ScrollStepsAndTheFirstKeysOfTypingRunsKeepTheirWindow) {
    constexpr std::uint64_t editor = 1;
    constexpr std::uint64_t find = 2;
    constexpr std::uint64_t nowhere = 0;  // no window holds the keyboard
    // Pairs each event with the window that holds the keyboard when the event is fed.
    const auto in = [](std::uint64_t focus, CapturedEvent event) { return std::pair{focus, event}; };
    // With window_told false the capture says it cannot tell which window is under the pointer,
    // and the scroll keeps none even when a window is given.
    const auto scroll_over = [](std::optional<platform::ScreenWindow> window, bool told = true) {
        CapturedEvent event = scroll(1, 0);
        event.window = std::move(window);
        event.window_told = told;
        return event;
    };
    // The viewer's pid 31 is registered below as the Viewer application, which supplies the
    // application part of the first case's expected text.
    const platform::ScreenWindow viewer{.pid = 31, .title = "Pages", .origin = {0, 30}, .id = 9};
    struct Case {
        const char* name;
        // Each event with the window (by id) that holds the keyboard when it comes.
        std::vector<std::pair<std::uint64_t, CapturedEvent>> stream;
        // Each recorded event's window as "title (application)", empty for none.
        std::vector<std::string> windows;
    };
    // The Find dialog shares the editor's process, so a key that moves there keeps Find with the
    // same application. Only the first key after a click, a change of focus or the start keeps a
    // window.
    const Case cases[] = {
        {"a scroll step keeps the window under the pointer, with its application",
         {in(editor, scroll_over(viewer))},
         {"Pages (org.example.Viewer)"}},
        {"a scroll step over the bare desktop, or from a capture that cannot tell, keeps none",
         {in(editor, scroll_over(std::nullopt)), in(editor, scroll_over(viewer, false))},
         {"", ""}},
        {"the first key of the recording keeps the focused window, the rest of its run none",
         {in(editor, key(4)), in(editor, key(4, 0, EventType::KeyUp)), in(editor, key(34))},
         {"Notes (org.example.Editor)", "", ""}},
        {"a key after a click begins a new run",
         {in(editor, key(4)), in(editor, pointer(EventType::LeftMouseDown, 5, 5, 1)),
          in(editor, pointer(EventType::LeftMouseUp, 5, 5, 1)), in(editor, key(34))},
         {"Notes (org.example.Editor)", "", "", "Notes (org.example.Editor)"}},
        {"a key after the keyboard moved to another window keeps that window",
         {in(editor, key(4)), in(find, key(34)), in(find, key(35)), in(editor, key(36))},
         {"Notes (org.example.Editor)", "Find (org.example.Editor)", "", "Notes (org.example.Editor)"}},
        {"keys that reach no window keep none, until one does",
         {in(nowhere, key(4)), in(nowhere, key(34)), in(editor, key(35))},
         {"", "", "Notes (org.example.Editor)"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        // A fresh fake per case, so no focus or windows carry over from one case to the next.
        auto accessibility = std::make_shared<testing::FakeAccessibility>(clock);
        accessibility->add_application(30, "org.example.Editor", "Editor");
        accessibility->add_application(31, "org.example.Viewer", "Viewer");
        // Both windows belong to pid 30: the editor's normal Notes window and its transient Find
        // dialog. Each has its own id, so keyboard focus can name either one.
        accessibility->set_windows({
            {{.pid = 30, .title = "Notes", .origin = {40, 60}, .window_type = "normal", .id = editor},
             {40, 40, 400, 300}},
            {{.pid = 30,
              .title = "Find",
              .origin = {500, 60},
              .window_type = "dialog",
              .transient = true,
              .id = find},
             {500, 40, 200, 100}},
        });
        IntentRecordingState state(clock, std::make_shared<StopChannel>());
        // The recorder looks up windows and focus through this fake.
        state.accessibility = accessibility;
        for (const auto& [focus, event] : test.stream) {
            // Focus is set before each event is fed, and the nowhere id becomes no focus at all.
            accessibility->set_keyboard_focus(focus == nowhere ? std::nullopt : std::optional(focus));
            on_intent_tap_event(state, event, {});
        }
        std::vector<std::string> windows;
        for (const auto& event : state.events) {
            // A window missing a title or an application id shows as "?", which no case expects.
            windows.push_back(event.window ? event.window->title.value_or("?") + " (" +
                                                 event.window->app_id.value_or("?") + ")"
                                           : "");
        }
        EXPECT_EQ(windows, test.windows);
    }
}

// The first stop key sets hotkey_stop, sends on the stop channel and calls on_stop_key. A second
// stop key after the channel is closed must do none of these and must leave no event.
TEST(IntentRecorder, OnlyTheFirstStopKeySendsAStopAndTellsOfIt) {
    testing::VirtualClock clock;
    auto stop = std::make_shared<StopChannel>();
    IntentRecordingState state(clock, stop);
    int told = 0;
    state.on_stop_key = [&] { ++told; };
    on_intent_tap_event(state, key(53, flag::control), {});
    EXPECT_TRUE(state.hotkey_stop.load());
    EXPECT_TRUE(stop->received());
    stop->close();
    on_intent_tap_event(state, key(53, flag::control | flag::shift), {});  // must not send again
    EXPECT_FALSE(stop->send());
    // Neither stop key is recorded as an event, and the callback ran only for the first.
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(told, 1);
}

// Control+Q while one of our own windows holds the keyboard is the main window's quit: replayed, it would
// quit whatever holds the keyboard then. It leaves no trace, with the Control pressed for it and both
// releases. Every other key, and Control+Q in another application, is the user's.
TEST(IntentRecorder, TheQuitKeyIntoOurOwnWindowIsLeftOut) {
    // Window ids: ours is the program's own window, editor belongs to another application.
    constexpr std::uint64_t ours = 1;
    constexpr std::uint64_t editor = 2;
    const auto in = [](std::uint64_t focus, CapturedEvent event) { return std::pair{focus, event}; };
    const auto control_press = key(59, flag::control, EventType::FlagsChanged);
    const auto control_release = key(59, 0, EventType::FlagsChanged);
    // Q with Control only; the Shift case shows that one more modifier makes it an ordinary key.
    const auto quit_key = key(12, flag::control);
    const auto quit_key_up = key(12, flag::control, EventType::KeyUp);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, CapturedEvent>> stream;
        // The recorded events, as "type:keyCode".
        std::vector<std::string> recorded;
    };
    // Recorded events read as type:keyCode, where 10 is a key down, 11 a key up and 12 a modifier
    // change. Once the quit key into our window is seen, its Control press and both releases go,
    // even when the keyboard has moved to the editor by then. In the editor all four events are
    // kept.
    const Case cases[] = {
        {"into our window: nothing of it stays, what follows does",
         {in(editor, key(4)), in(ours, control_press), in(ours, quit_key), in(ours, quit_key_up),
          in(ours, control_release), in(editor, key(34))},
         {"10:4", "10:34"}},
        {"released in the other order, or after the keyboard moved on",
         {in(ours, control_press), in(ours, quit_key), in(editor, control_release), in(editor, quit_key_up),
          in(editor, key(34))},
         {"10:34"}},
        {"into another application it is the user's",
         {in(editor, control_press), in(editor, quit_key), in(editor, quit_key_up),
          in(editor, control_release)},
         {"12:59", "10:12", "11:12", "12:59"}},
        {"with Shift it is another key", {in(ours, key(12, flag::control | flag::shift))}, {"10:12"}},
        {"Q alone into our window is a key like any other", {in(ours, key(12))}, {"10:12"}},
        {"a Control pressed and released before it stays",
         {in(ours, control_press), in(ours, control_release), in(ours, quit_key)},
         {"12:59", "12:59"}},
    };
    // The program's own pid is what marks a window as ours. It is registered as an application
    // below and given to the state.
    const auto own_pid = static_cast<std::int32_t>(getpid());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        auto accessibility = std::make_shared<testing::FakeAccessibility>(clock);
        accessibility->add_application(own_pid, "com.pelliquart.app", "Pelliquart");
        accessibility->add_application(30, "org.example.Editor", "Editor");
        accessibility->set_windows({
            {{.pid = own_pid, .title = "Pelliquart", .origin = {0, 0}, .id = ours}, {0, 0, 400, 300}},
            {{.pid = 30, .title = "Notes", .origin = {500, 0}, .id = editor}, {500, 0, 400, 300}},
        });
        IntentRecordingState state(clock, std::make_shared<StopChannel>());
        state.accessibility = accessibility;
        state.own_pid = own_pid;
        for (const auto& [focus, event] : test.stream) {
            // Unlike the window test, every event here comes with a window holding the keyboard.
            accessibility->set_keyboard_focus(focus);
            on_intent_tap_event(state, event, {});
        }
        std::vector<std::string> recorded;
        for (const auto& event : state.events)
            recorded.push_back(fmt::format("{}:{}", event.type, event.key_code.value_or(0)));
        EXPECT_EQ(recorded, test.recorded);
    }
}

// The tray's menu quits during a recording and the user keeps the application: the click on the tray's icon,
// the menu's own press and what came between are left out, with their steps, and the recording goes on. The
// menu item's release, which the capture may deliver only afterwards, goes with its press; keys typed while
// the menu was open start no typing run of the macro. Without a press on the menu the quit came some other
// way, and the last click is the user's.
TEST(IntentRecorder, ATrayMenuQuitLeavesOutTheMenusOpeningAndTheRecordingGoesOn) {
    // The click on the tray icon: a press and a release at the icon.
    const auto tray_icon = std::vector{pointer(EventType::LeftMouseDown, 1474, 12, 1),
                                       pointer(EventType::LeftMouseUp, 1474, 12, 1)};
    auto menu_press = pointer(EventType::LeftMouseDown, 1405, 93, 1);
    // to_popup marks the press as going into the popup menu; without such a press the recorder
    // treats the last click as the user's.
    menu_press.to_popup = true;
    // The menu item's release carries no mark, and in the first case it arrives only after the
    // quit.
    const auto menu_release = pointer(EventType::LeftMouseUp, 1405, 93, 1);
    const auto click_at_five = pointer(EventType::LeftMouseDown, 5, 5, 1);
    struct Case {
        const char* name;
        std::vector<CapturedEvent> before;  // up to the quit
        std::vector<CapturedEvent> after;   // after the user kept the application
        std::size_t events;
        std::size_t steps;
    };
    // In the first case, before holds the ten hello events, the icon's two events and the menu
    // press, and after holds the late release and ten more. The icon click, the press and the
    // release go, leaving 20 events. The one step is the first typing, flushed by the icon click;
    // the second typing is left open. In the third case the key typed in the menu goes too, so
    // only the click at (5, 5) stays, as one step.
    const Case cases[] = {
        {"the icon's click and the menu's press go, the late release too, the typing before stays",
         hello() + tray_icon + std::vector{menu_press}, std::vector{menu_release} + hello(), 20, 1},
        {"with no click seen nothing goes", hello(), hello(), 20, 0},
        {"a key typed in the menu makes no step at the next click",
         tray_icon + std::vector{menu_press, key(4)}, std::vector{click_at_five}, 1, 1},
        {"a click that no menu press followed is the user's, with the typing after it",
         std::vector{click_at_five, pointer(EventType::LeftMouseUp, 5, 5, 1)} + hello(),
         {},
         12,
         1},
        {"a menu press released in time holds nothing: the next click's release is the user's",
         tray_icon + std::vector{menu_press, menu_release},
         std::vector{click_at_five, pointer(EventType::LeftMouseUp, 5, 5, 1)}, 2, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        IntentRecordingState state(clock, std::make_shared<StopChannel>());
        for (const auto& event : test.before)
            on_intent_tap_event(state, event, {});
        leave_out_tray_menu_opening(state);
        for (const auto& event : test.after)
            on_intent_tap_event(state, event, {});
        // Events are counted only after remove_left_out has removed the stretches held in
        // state.left_out.
        remove_left_out<int>(state.events, state.left_out);
        EXPECT_EQ(state.events.size(), test.events);
        EXPECT_EQ(intent_step_count(state), test.steps);
    }
}

// What is left out goes from wherever it lies, and what is kept about the events stays with them.
TEST(IntentRecorder, RemovingTheStretchesLeftOutMovesWhatIsKeptAboutTheRest) {
    // Stretches are begin and end positions with the end excluded, so {1, 3} removes events 1 and
    // 2.
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> left_out;
        std::vector<double> times;                    // of the events kept
        std::map<std::size_t, std::string> by_index;  // what is kept about them
    };
    // Removing 1 and 2 moves index 4 to 2 and drops index 1 with its event. {4, 5} and {0, 2}
    // remove 0, 1 and 4 whatever their order, taking both entries with them. {3, 9} is cut at the
    // end, removing 3 to 5 and keeping entry 1.
    const Case cases[] = {
        {"nothing left out", {}, {0, 1, 2, 3, 4, 5}, {{1, "b"}, {4, "e"}}},
        {"one stretch in the middle", {{1, 3}}, {0, 3, 4, 5}, {{2, "e"}}},
        {"two stretches, given out of order", {{4, 5}, {0, 2}}, {2, 3, 5}, {}},
        {"a stretch past the end", {{3, 9}}, {0, 1, 2}, {{1, "b"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Six events whose time is their index, so the kept times name the kept events.
        std::vector<MacroEvent> events(6);
        for (std::size_t index = 0; index < events.size(); ++index)
            events[index].time = double(index);
        std::map<std::size_t, std::string> by_index{{1, "b"}, {4, "e"}};
        // by_index holds data about events by position. Entries of removed events go, and the rest
        // shift down by the number of events removed before them.
        remove_left_out(events, test.left_out, &by_index);
        std::vector<double> times;
        for (const auto& event : events)
            times.push_back(event.time);
        EXPECT_EQ(times, test.times);
        EXPECT_EQ(by_index, test.by_index);
    }
}

}  // namespace
}  // namespace pelliquart::automation
