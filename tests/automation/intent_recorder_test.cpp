#include "automation/intent_recorder.h"

#include <gtest/gtest.h>

#include "model/macro_event.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using platform::CapturedEvent;
using platform::EventType;
namespace flag = platform::flags;

CapturedEvent key(std::uint16_t code, std::uint64_t flags = 0, EventType type = EventType::KeyDown) {
    CapturedEvent event;
    event.type = type;
    event.key_code = code;
    event.flags = flags;
    return event;
}
CapturedEvent pointer(EventType type, double x, double y, std::int64_t click_state = 0,
                      std::uint32_t button = 0) {
    CapturedEvent event;
    event.type = type;
    event.location = {x, y};
    event.click_state = click_state;
    event.button = button;
    return event;
}
CapturedEvent on_own_window(CapturedEvent event) {
    event.to_own_window = true;
    return event;
}
CapturedEvent scroll(std::int32_t dy, std::int32_t dx) {
    CapturedEvent event = pointer(EventType::ScrollWheel, 3, 4);
    event.scroll_dy = dy;
    event.scroll_dx = dx;
    return event;
}

// "hello" by key downs (h e l l o), each with its key up.
std::vector<CapturedEvent> hello() {
    std::vector<CapturedEvent> events;
    for (std::uint16_t code : {4, 14, 37, 37, 31}) {
        events.push_back(key(code));
        events.push_back(key(code, 0, EventType::KeyUp));
    }
    return events;
}

std::vector<CapturedEvent> operator+(std::vector<CapturedEvent> a, const std::vector<CapturedEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Recorded {
    std::vector<MacroEvent> events;
    std::size_t steps = 0;
    bool stop_sent = false;
    std::vector<std::size_t> clicks;
};

Recorded record(const std::vector<CapturedEvent>& stream) {
    testing::VirtualClock clock;
    auto stop = std::make_shared<StopChannel>();
    IntentRecordingState state(clock, stop);
    Recorded recorded;
    for (const auto& event : stream) {
        clock.advance(std::chrono::milliseconds(250));
        on_intent_tap_event(
            state, event, [&](std::size_t index, double, double, bool) { recorded.clicks.push_back(index); });
    }
    recorded.events = state.events;
    recorded.steps = intent_step_count(state);
    recorded.stop_sent = stop->received();
    return recorded;
}

TEST(IntentRecorder, StepCountsOfCaptureStreams) {
    const auto stop_key = key(53, flag::control | flag::shift);
    const auto control_press = key(59, flag::control, EventType::FlagsChanged);
    const auto shift_press = key(56, flag::control | flag::shift, EventType::FlagsChanged);
    struct Case {
        std::string name;
        std::vector<CapturedEvent> stream;
        std::size_t events;
        std::size_t steps;
    };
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
        const auto recorded = record(test.stream);
        EXPECT_EQ(recorded.events.size(), test.events);
        EXPECT_EQ(recorded.steps, test.steps);
    }
}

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
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace pelliquart::automation
