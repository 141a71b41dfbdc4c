/*
 * Plays recorded macro events through play_events on a virtual clock and a fake platform, and
 * checks what was posted and when. One set of helpers builds MacroEvents as a recording stores
 * them, with times in seconds and a numeric type; another builds the PostedEvents expected, timed
 * from the clock's epoch. The tests cover how events map to posts and the schedule: wait slicing,
 * pause, cancel, the priority request and rests. They also cover validation and platform errors,
 * and the click, typing and scroll steps an EngineFixture can be built with. Those steps place,
 * withhold or report inputs; withheld ones are told through callbacks and summed up in the result
 * message.
 */
#include "automation/playback.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "automation/element_search.h"
#include "automation/engine_fixture.h"
#include "automation/smart_actions.h"
#include "support/fake_accessibility.h"
#include "support/log_capture.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;
using automation::AutomationStatus;
using platform::EventType;
using platform::KeyDirection;
using Duration = platform::Clock::Duration;

// Events as a recording holds them.
MacroEvent click(double time, double x, double y, const char* type = "left",
                 std::optional<std::uint32_t> count = {}) {
    // Type 1 is the press that the traces play as a click; with no count it plays one click.
    MacroEvent event;
    event.time = time;
    event.type = 1;
    event.x = x;
    event.y = y;
    event.click_type = type;
    event.click_count = count;
    return event;
}
// Type defaults to 10, which posts a down and up pair. In the traces, types 11 and 12 post
// nothing, and flags stay raw JSON for playback to read.
MacroEvent key(double time, std::uint32_t code, Json flags = nullptr, std::uint32_t type = 10) {
    MacroEvent event;
    event.time = time;
    event.type = type;
    event.key_code = code;
    event.flags = std::move(flags);
    return event;
}
// Type 22; an absent axis plays as zero.
MacroEvent scroll(double time, std::optional<double> dy, std::optional<double> dx) {
    MacroEvent event;
    event.time = time;
    event.type = 22;
    event.scroll_dy = dy;
    event.scroll_dx = dx;
    return event;
}
// Any other type with optional coordinates. In the traces, 5 plays as a move, 6 and 2 as a left
// drag and release, and 7 and 4 as a right drag and release after a type 3 press.
MacroEvent at(double time, std::uint32_t type, std::optional<double> x = {}, std::optional<double> y = {}) {
    MacroEvent event;
    event.time = time;
    event.type = type;
    event.x = x;
    event.y = y;
    return event;
}

// What the fake platform saw, at virtual times since the playback began.
PostedEvent mouse(Duration when, EventType type, double x, double y, std::uint32_t button = 0) {
    // at counts from the clock's epoch, where the virtual clock stands when a playback begins;
    // button is 0 except for the right-button posts, which give 1.
    PostedEvent posted;
    posted.at = platform::Clock::TimePoint{} + when;
    posted.kind = PostedEvent::Kind::Mouse;
    posted.mouse_type = type;
    posted.point = {x, y};
    posted.button = button;
    return posted;
}
// A click is a down and an up at the same time and place.
std::vector<PostedEvent> left_click_at(Duration when, double x, double y) {
    return {mouse(when, EventType::LeftMouseDown, x, y), mouse(when, EventType::LeftMouseUp, x, y)};
}
std::vector<PostedEvent> key_press(Duration when, std::uint16_t code, std::uint64_t flags) {
    PostedEvent down;
    down.at = platform::Clock::TimePoint{} + when;
    down.kind = PostedEvent::Kind::Key;
    down.key_code = code;
    down.flags = flags;
    // up copies down and changes only its direction, so both share time, code and flags.
    PostedEvent up = down;
    up.direction = KeyDirection::Up;
    return {down, up};
}
PostedEvent scrolled(Duration when, std::int32_t dy, std::int32_t dx) {
    PostedEvent posted;
    posted.at = platform::Clock::TimePoint{} + when;
    posted.kind = PostedEvent::Kind::Scroll;
    posted.scroll_dy = dy;
    posted.scroll_dx = dx;
    return posted;
}
std::vector<PostedEvent> join(std::initializer_list<std::vector<PostedEvent>> parts) {
    std::vector<PostedEvent> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Callbacks that write down each click, key or scroll that did not play as "<current>/<total> <reason>".
automation::PlaybackCallbacks telling(std::vector<std::string>& told) {
    automation::PlaybackCallbacks callbacks;
    // current is the 1-based place of the event that did not play and total the number of events,
    // as in "2/3 typing not played: its click did not play".
    callbacks.fallback = [&told](std::size_t current, std::size_t total, const automation::NotPlayed& input) {
        told.push_back(fmt::format("{}/{} {}", current, total, input.reason));
    };
    return callbacks;
}

TEST(Playback, GoldenTraces) {
    constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        std::vector<MacroEvent> events;
        std::vector<PostedEvent> posted;
    };
    // A click count of 2 gives two pairs 50 ms apart (1000 and 1050 ms); a count of 0 still gives
    // one; a right click uses button 1. Flag names count only inside an array and only in lower
    // case, so "cmd" alone and "Cmd" or "SHIFT" give 0; code 0x10024 goes out as its low 16 bits,
    // 0x24. Scrolls truncate toward zero (2.9 to 2, -3.7 to -3, 1.5 to 1) and saturate at the
    // int32 limits; dx 0.4 alone becomes 0 and posts nothing.
    const Case cases[] = {
        {"single, right, double, middle and zero-count clicks",
         {click(0, 10, 20), click(0.5, 30, 40, "right"), click(1, 50, 60, "left", 2),
          click(2, 1, 2, "middle"), click(2.25, 3, 4, "left", 0)},
         join({left_click_at(0ms, 10, 20),
               {mouse(500ms, EventType::RightMouseDown, 30, 40, 1),
                mouse(500ms, EventType::RightMouseUp, 30, 40, 1)},
               left_click_at(1000ms, 50, 60),
               left_click_at(1050ms, 50, 60),
               left_click_at(2000ms, 1, 2),
               left_click_at(2250ms, 3, 4)})},
        {"a click without coordinates lands at the origin", {click(0, 5, 5)}, left_click_at(0ms, 5, 5)},
        {"keys with each flag",
         {key(0, 0, Json::array({"cmd", "shift"})), key(0.1, 1, Json::array({"fn"})),
          key(0.2, 2, Json::array({"function", "option"})), key(0.3, 3, Json::array({"alt", "ctrl"})),
          key(0.4, 4, Json::array({"control", "command"})), key(0.5, 5, "cmd"),
          key(0.6, 6, Json::array({"Cmd", 5, nullptr, "SHIFT"})), key(0.7, 7, Json::array({"shift"}), 11),
          key(0.8, 8, Json::array({"cmd"}), 12), key(0.9, 0x10024)},
         join({key_press(0ms, 0, 0x120000), key_press(100ms, 1, 0x800000), key_press(200ms, 2, 0x880000),
               key_press(300ms, 3, 0xC0000), key_press(400ms, 4, 0x140000), key_press(500ms, 5, 0),
               key_press(600ms, 6, 0), key_press(900ms, 0x24, 0)})},
        {"scroll steps truncate and saturate",
         {scroll(0, 2.9, {}), scroll(0.1, {}, 0.4), scroll(0.2, -3.7, 1.5), scroll(0.3, 1e12, -1e12)},
         {scrolled(0ms, 2, 0), scrolled(200ms, -3, 1), scrolled(300ms, int_max, int_min)}},
        {"moves, including a release recorded without a click type",
         {at(0, 5, 100, 200), at(0.05, 2, 110, 210), at(0.1, 6), at(0.2, 6, 120, {})},
         {mouse(0ms, EventType::MouseMoved, 100, 200), mouse(50ms, EventType::MouseMoved, 110, 210)}},
        {"a drag with its path holds the button along it",
         {click(0, 10, 10), at(0.1, 6, 20, 10), at(0.2, 6, 30, 12), at(0.3, 2, 30, 12)},
         {mouse(0ms, EventType::LeftMouseDown, 10, 10), mouse(100ms, EventType::LeftMouseDragged, 20, 10),
          mouse(200ms, EventType::LeftMouseDragged, 30, 12), mouse(300ms, EventType::LeftMouseUp, 30, 12)}},
        {"a right drag holds the right button",
         [] {
             // Type 3 turns the right click into a held press, so the type 7 steps drag with
             // button 1 and type 4 lets it go.
             auto press = click(0, 1, 1, "right");
             press.type = 3;
             return std::vector<MacroEvent>{press, at(0.1, 7, 15, 15), at(0.2, 4, 15, 15)};
         }(),
         {mouse(0ms, EventType::RightMouseDown, 1, 1, 1), mouse(100ms, EventType::RightMouseDragged, 15, 15, 1),
          mouse(200ms, EventType::RightMouseUp, 15, 15, 1)}},
        {"a click's small movement is not played; its release is a move",
         {click(0, 10, 10), at(0.1, 6, 12, 10), at(0.2, 6, 14, 13), at(0.3, 2, 14, 13)},
         join({left_click_at(0ms, 10, 10), {mouse(300ms, EventType::MouseMoved, 14, 13)}})},
        {"a drag stored without its path stays a click and a move",
         {click(0, 10, 10), at(0.1, 6), at(0.3, 2, 30, 12)},
         join({left_click_at(0ms, 10, 10), {mouse(300ms, EventType::MouseMoved, 30, 12)}})},
        {"a drag whose release never came stays a click and moves",
         {click(0, 10, 10), at(0.1, 6, 20, 10)},
         join({left_click_at(0ms, 10, 10), {mouse(100ms, EventType::MouseMoved, 20, 10)}})},
        {"a click wins over a scroll, a scroll over a key",
         [] {
             // Each event also carries a field of another kind: the click a scroll_dy and the
             // scroll a key_code. Neither extra field is played.
             auto both = click(0, 1, 1);
             both.scroll_dy = 4;
             auto scroll_and_key = scroll(0.5, 3, {});
             scroll_and_key.key_code = 9;
             return std::vector<MacroEvent>{both, scroll_and_key};
         }(),
         join({left_click_at(0ms, 1, 1), {scrolled(500ms, 3, 0)}})},
        {"time order, equal times in the given order",
         {key(1.0, 1), key(0.0, 0), key(1.0, 2)},
         join({key_press(0ms, 0, 0), key_press(1000ms, 1, 0), key_press(1000ms, 2, 0)})},
        {"the first event waits its own time", {key(2.5, 1)}, key_press(2500ms, 1, 0)},
        {"gaps below a millisecond are kept",
         {key(0.0004, 1), key(0.0629, 2)},
         join({key_press(400us, 1, 0), key_press(62900us, 2, 0)})},
    };
    // Moves with no x or no y post nothing, and a path of a few pixels (to 14, 13 from 10, 10)
    // plays as a click and a move at the release. Events play sorted by time, equal times keeping
    // their given order, and the first one waits its own time from the start: 2.5 s, or 0.4 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture engine;
        auto result = automation::play_events(engine.ready(), c.events);
        ASSERT_TRUE(result) << result.error();
        // Times are part of PostedEvent, so the whole schedule is compared, not just the sequence.
        EXPECT_EQ(engine.platform->posted(), c.posted);
    }
}

// Two releases post nothing yet still count as events; the result serialises with eventCount 2,
// and the manager is back in Ready with playback clear.
TEST(Playback, ResultNamesTheEventCount) {
    EngineFixture engine;
    auto result = automation::play_events(engine.ready(), {key(0, 1, nullptr, 11), key(0, 1, nullptr, 11)});
    ASSERT_TRUE(result);
    EXPECT_EQ(automation::automation_result_to_value(*result),
              R"({"success":true,"message":"Playing back 2 events","error":null,"data":{"eventCount":2}})");
    EXPECT_EQ(engine.manager->status_snapshot().state, AutomationStatus::Ready);
    EXPECT_FALSE(engine.manager->status_snapshot().playback);
}

// Once the application quits no playback posts anything more: neither the one under way nor one that starts
// just after (its command was already on its way).
TEST(Playback, ClosedInputEndsThisPlaybackAndEveryLaterOne) {
    // Closing input at the second step keeps key 2 from being posted, so only key 1's down and up
    // remain. A later playback is refused with the same text and posts nothing, and the state
    // returns to Ready.
    EngineFixture engine;
    auto& manager = engine.ready();
    automation::PlaybackCallbacks callbacks;
    callbacks.step = [&manager](std::size_t current, std::size_t) {
        if (current == 2) manager.close_input();
    };
    auto first = automation::play_events(manager, {key(0, 1, nullptr, 10), key(0.5, 2, nullptr, 10)}, nullptr,
                                         std::move(callbacks));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Playback cancelled");
    EXPECT_EQ(engine.platform->posted().size(), 2u) << "the first key only, down and up";

    auto later = automation::play_events(manager, {key(0, 3, nullptr, 10)});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "Playback cancelled");
    EXPECT_EQ(engine.platform->posted().size(), 2u);
    EXPECT_EQ(manager.status_snapshot().state, AutomationStatus::Ready);
}

// Cancel and pause are looked at every 1 ms before an event less than 100 ms after its predecessor, every
// 10 ms otherwise; the wait itself ends exactly at the due time.
TEST(Playback, WaitsAreSlicedForCancelChecks) {
    struct Case {
        double second_event;
        std::vector<Duration> sleeps;
    };
    // 62.5 ms is under 100 ms, so it takes 62 one-millisecond slices and the 0.5 ms rest; 250 ms
    // is 25 slices of 10 ms; 375 ms is 37 slices and 5 ms. The first event, due at once, sleeps
    // nothing.
    const Case cases[] = {
        {0.0625,
         [] {
             std::vector<Duration> sleeps(62, 1ms);
             sleeps.push_back(500us);
             return sleeps;
         }()},
        {0.25, std::vector<Duration>(25, 10ms)},
        {0.375,
         [] {
             std::vector<Duration> sleeps(37, 10ms);
             sleeps.push_back(5ms);
             return sleeps;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_event);
        EngineFixture engine;
        ASSERT_TRUE(automation::play_events(engine.ready(), {key(0, 1), key(c.second_event, 2)}));
        EXPECT_EQ(engine.clock->sleeps(), c.sleeps);
    }
}

TEST(Playback, PauseInAGapWaitsOnlyTheRestOfTheGap) {
    EngineFixture engine;
    auto pause = std::make_shared<std::atomic<bool>>(false);
    // The hook sees the virtual clock at each sleep. Paused from 300 to 800 ms, the 1000 ms gap
    // ends 500 ms late, at 1500 ms: the 300 ms already waited still counts.
    engine.clock->on_sleep([&](platform::Clock::TimePoint now) {
        const auto since_start = now.time_since_epoch();
        if (since_start == 300ms) pause->store(true);
        if (since_start == 800ms) pause->store(false);
    });
    ASSERT_TRUE(automation::play_events(engine.ready(), {key(0, 1), key(1.0, 2)}, pause));
    EXPECT_EQ(engine.platform->posted(), join({key_press(0ms, 1, 0), key_press(1500ms, 2, 0)}));
}

// Paused from the start and resumed at 200 ms: the first key goes out at 200 ms, and the second
// keeps its 500 ms gap, at 700 ms.
TEST(Playback, PausedBeforeAnEventWaitsForTheResume) {
    EngineFixture engine;
    auto pause = std::make_shared<std::atomic<bool>>(true);
    engine.clock->on_sleep([&](platform::Clock::TimePoint now) {
        if (now.time_since_epoch() == 200ms) pause->store(false);
    });
    ASSERT_TRUE(automation::play_events(engine.ready(), {key(0, 1), key(0.5, 2)}, pause));
    EXPECT_EQ(engine.platform->posted(), join({key_press(200ms, 1, 0), key_press(700ms, 2, 0)}));
}

// cancel_at is the virtual time at which the sleep hook cancels; ended_at is where the clock must
// stand when play_events returns, so the cancel takes effect at that very check.
struct CancelCase {
    const char* name;
    std::vector<MacroEvent> events;
    Duration cancel_at;
    bool paused;
    std::vector<PostedEvent> posted;
    Duration ended_at;
};

TEST(Playback, CancelEndsThePlaybackAtItsNextCheck) {
    // A due time of 1e300 s must still end at the cancel. A cancel mid-drag releases the button at
    // the last dragged place, (20, 10). A count of four billion clicks is cut after the clicks at
    // 0 and 50 ms.
    const CancelCase cases[] = {
        {"in a long gap", {key(0, 1), key(5.0, 2)}, 2000ms, false, key_press(0ms, 1, 0), 2000ms},
        {"while paused", {key(0, 1), key(5.0, 2)}, 1000ms, true, {}, 1000ms},
        {"before a due time beyond any session",
         {key(0, 1), key(1e300, 2)},
         1000ms,
         false,
         key_press(0ms, 1, 0),
         1000ms},
        {"in the middle of a drag, which lets the button go where the pointer is",
         {click(0, 10, 10), at(0.1, 6, 20, 10), at(5.0, 6, 30, 10), at(5.1, 2, 30, 10)},
         1000ms,
         false,
         {mouse(0ms, EventType::LeftMouseDown, 10, 10), mouse(100ms, EventType::LeftMouseDragged, 20, 10),
          mouse(1000ms, EventType::LeftMouseUp, 20, 10)},
         1000ms},
        {"between the clicks of a large click count",
         {click(0, 7, 8, "left", 4'000'000'000u)},
         100ms,
         false,
         join({left_click_at(0ms, 7, 8), left_click_at(50ms, 7, 8)}),
         100ms},
    };
    // A cancel is not an engine error: the state returns to Ready, playback clears and last_error
    // stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture engine;
        automation::Manager& manager = engine.ready();
        auto pause = std::make_shared<std::atomic<bool>>(c.paused);
        engine.clock->on_sleep([&](platform::Clock::TimePoint now) {
            if (now.time_since_epoch() == c.cancel_at) manager.cancel_playback();
        });
        auto result = automation::play_events(manager, c.events, pause);
        EXPECT_EQ(result, std::unexpected(std::string("Playback cancelled")));
        EXPECT_EQ(engine.platform->posted(), c.posted);
        EXPECT_EQ(engine.clock->now().time_since_epoch(), c.ended_at);
        const auto status = manager.status_snapshot();
        EXPECT_EQ(status.state, AutomationStatus::Ready);
        EXPECT_FALSE(status.playback);
        EXPECT_EQ(status.last_error, std::nullopt);
    }
}

// A cancel with no playback running is dropped, so all four posts, two keys down and up, go out.
TEST(Playback, ACancelMadeBeforeThePlaybackDoesNotStopIt) {
    EngineFixture engine;
    automation::Manager& manager = engine.ready();
    manager.cancel_playback();
    EXPECT_TRUE(automation::play_events(manager, {key(0, 1), key(0.5, 2)}));
    EXPECT_EQ(engine.platform->posted().size(), 4u);
}

// The request for a raised priority may wait on the system bus (here 400 ms): the schedule's clock starts
// after it, so the events keep their recorded spacing instead of going out back to back.
TEST(Playback, ThePriorityIsAskedBeforeTheScheduleStarts) {
    EngineFixture engine;
    // The request takes 400 ms of virtual time and returns no raised priority; the playback still
    // runs, and its keys go out at 400, 500 and 600 ms rather than at 400 ms each.
    engine.platform->on_raise_thread_priority([&engine]() -> std::unique_ptr<platform::RaisedThreadPriority> {
        engine.clock->advance(400ms);
        return nullptr;
    });
    ASSERT_TRUE(automation::play_events(engine.ready(), {key(0, 1), key(0.1, 2), key(0.2, 3)}));
    EXPECT_EQ(engine.platform->posted(),
              join({key_press(400ms, 1, 0), key_press(500ms, 2, 0), key_press(600ms, 3, 0)}));
}

// Events all due at once that post nothing (key releases) keep the playing thread busy: every 20 ms of such
// work it sleeps 1 ms, so that at real-time priority it never runs on without a blocking call.
TEST(Playback, WorkWithoutAPostRestsNowAndThen) {
    EngineFixture engine;
    automation::PlaybackCallbacks callbacks;
    // Each step costs 1 ms of virtual time, so 100 releases are 100 ms of work without a post; one
    // 1 ms rest per 20 ms of work gives 5 sleeps.
    callbacks.step = [&engine](std::size_t, std::size_t) { engine.clock->advance(1ms); };
    std::vector<MacroEvent> releases(100, key(0, 1, nullptr, 11));
    ASSERT_TRUE(automation::play_events(engine.ready(), releases, nullptr, callbacks));
    EXPECT_TRUE(engine.platform->posted().empty());
    EXPECT_EQ(engine.clock->sleeps(), std::vector<Duration>(5, 1ms));
}

// Steps are numbered in played order, after sorting by time, together with the total.
TEST(Playback, StepCallbackAtEachTurnUntilAFailure) {
    EngineFixture engine;
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    automation::PlaybackCallbacks callbacks;
    callbacks.step = [&](std::size_t current, std::size_t total) { steps.emplace_back(current, total); };
    ASSERT_TRUE(
        automation::play_events(engine.ready(), {key(0.2, 1), key(0.1, 2), key(0.3, 3)}, nullptr, callbacks));
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    // The same engine is reused; failures set on the platform apply to the next playback. A key
    // down failure ends it after step 1, so step (2, 2) never comes.
    steps.clear();
    FakeFailures failures;
    failures.key_down = true;
    engine.platform->set_failures(failures);
    EXPECT_FALSE(automation::play_events(*engine.manager, {key(0, 1), key(0.1, 2)}, nullptr, callbacks));
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}}));
}

TEST(Playback, Errors) {
    struct Case {
        const char* name;
        bool trusted;
        bool initialised;
        FakeFailures failures;
        std::vector<MacroEvent> events;
        std::string error;
        AutomationStatus state;
        std::optional<std::string> last_error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Timestamp errors name the zero-based index and the shortest decimal text: the fourth event
    // is "Event 3", -inf counts as negative, and NaN and inf as non-finite. Only failures of the
    // platform during playback are kept as last_error, and they leave the state Ready.
    const Case cases[] = {
        {"no events", true, true, {}, {}, "Macro has no events to play", AutomationStatus::Ready, {}},
        {"negative time as the fourth event",
         true,
         true,
         {},
         {key(0, 1), key(1, 1), key(2, 1), key(-0.5, 1)},
         "Event 3 has negative timestamp: -0.5",
         AutomationStatus::Ready,
         {}},
        {"negative whole time",
         true,
         true,
         {},
         {key(-2, 1)},
         "Event 0 has negative timestamp: -2",
         AutomationStatus::Ready,
         {}},
        {"negative infinity",
         true,
         true,
         {},
         {key(0, 1), key(-inf, 1)},
         "Event 1 has negative timestamp: -inf",
         AutomationStatus::Ready,
         {}},
        {"not a number",
         true,
         true,
         {},
         {key(0, 1), key(nan, 1)},
         "Event 1 has non-finite timestamp: NaN",
         AutomationStatus::Ready,
         {}},
        {"infinity",
         true,
         true,
         {},
         {key(inf, 1)},
         "Event 0 has non-finite timestamp: inf",
         AutomationStatus::Ready,
         {}},
        {"permission missing",
         false,
         true,
         {},
         {key(0, 1)},
         "Accessibility permissions are required for native automation engine",
         AutomationStatus::PermissionDenied,
         {}},
        {"engine not initialised",
         true,
         false,
         {},
         {key(0, 1)},
         "Cannot start playback from state Initializing",
         AutomationStatus::Initializing,
         {}},
        {"event source cannot be created",
         true,
         true,
         {.event_source = true},
         {key(0, 1)},
         "Unable to create event source for playback",
         AutomationStatus::Ready,
         "Unable to create event source for playback"},
        {"key down refused",
         true,
         true,
         {.key_down = true},
         {key(0, 1)},
         "Unable to create key down event",
         AutomationStatus::Ready,
         "Unable to create key down event"},
        {"key up refused",
         true,
         true,
         {.key_up = true},
         {key(0, 1)},
         "Unable to create key up event",
         AutomationStatus::Ready,
         "Unable to create key up event"},
    };
    // Trust and failures are set after ready(), so initialisation succeeds and the playback's own
    // checks meet them; rows that skip ready() stay Initializing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture engine;
        if (c.initialised) engine.ready();
        engine.platform->set_trusted(c.trusted);
        engine.platform->set_failures(c.failures);
        EXPECT_EQ(automation::play_events(*engine.manager, c.events), std::unexpected(c.error));
        const auto status = engine.manager->status_snapshot();
        EXPECT_EQ(status.state, c.state);
        EXPECT_FALSE(status.playback);
        EXPECT_EQ(status.last_error, c.last_error);
    }
}

TEST(Playback, ASecondPlaybackIsRefusedWhileOneRuns) {
    EngineFixture engine;
    automation::Manager& manager = engine.ready();
    std::optional<std::expected<automation::AutomationResult, std::string>> second;
    // The first sleep starts a second playback from inside the first; the !second guard makes it a
    // single attempt, refused while the first still runs.
    engine.clock->on_sleep([&](platform::Clock::TimePoint) {
        if (!second) second = automation::play_events(manager, {key(0, 9)});
    });
    ASSERT_TRUE(automation::play_events(manager, {key(0, 1), key(0.01, 2)}));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::unexpected(std::string("Playback already in progress")));
}

// Unlike a key failure, a mouse or scroll post that fails is skipped and the playback succeeds.
TEST(Playback, MouseFailuresAreSkipped) {
    EngineFixture engine;
    engine.platform->set_failures({.mouse = true, .scroll = true});
    EXPECT_TRUE(automation::play_events(engine.ready(), {click(0, 1, 1), scroll(0, 1, 1), at(0, 5, 1, 1)}));
}

TEST(Playback, LongMacroWarningLooksAtTheGivenOrder) {
    struct Case {
        const char* name;
        std::vector<MacroEvent> events;
        std::vector<std::string> warnings;
    };
    // Duration is the last event's time minus the first's, in the list as given: 4000 s warns and
    // shows as 67 minutes, while 1 - 5000 is negative. Exactly 3600 s gives no warning.
    const Case cases[] = {
        {"in order over an hour",
         {at(0, 5), at(2000, 5), at(4000, 5)},
         {"Macro duration is very long: 4000s (67 minutes)"}},
        {"out of order", {at(5000, 5), at(1, 5)}, {}},
        {"exactly an hour", {at(0, 5), at(3600, 5)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture engine;
        engine.ready();
        LogCapture log;
        ASSERT_TRUE(automation::play_events(*engine.manager, c.events));
        std::vector<std::string> warnings;
        for (const auto& record : log.records()) {
            if (record.level == logging::LogLevel::Warn &&
                record.target == "pelliquart_lib::automation::native")
                warnings.push_back(record.message);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

// The smart-action step decides where a click on a recorded element lands; its time is not counted against
// the recorded gaps.
TEST(Playback, ElementClicksGoThroughTheSmartActionStep) {
    struct Case {
        const char* name;
        std::expected<std::optional<platform::Point>, std::string> answer;
        Duration step_takes;
        std::expected<void, std::string> result;
        std::vector<PostedEvent> posted;
        bool paused_during_search = false;
    };
    // Found elsewhere: the double click goes to (300, 400) at 1000 and 1050 ms. Skipped: no click,
    // and the key keeps 2000 ms. A 3 s search moves all that follows by 3 s: click at 4000 ms, key
    // at 5000 ms. An error answer ends the playback with nothing posted.
    const Case cases[] = {
        {"found elsewhere",
         std::optional<platform::Point>(platform::Point{300, 400}),
         0ms,
         {},
         join({left_click_at(1000ms, 300, 400), left_click_at(1050ms, 300, 400), key_press(2000ms, 5, 0)})},
        {"skipped", std::optional<platform::Point>(), 0ms, {}, key_press(2000ms, 5, 0)},
        {"a slow search moves the rest of the macro",
         std::optional<platform::Point>(platform::Point{1, 2}),
         3s,
         {},
         join({left_click_at(4000ms, 1, 2), left_click_at(4050ms, 1, 2), key_press(5000ms, 5, 0)})},
        {"a search that waits out a pause moves the rest by the whole search once",
         std::optional<platform::Point>(platform::Point{1, 2}),
         3s,
         {},
         join({left_click_at(4000ms, 1, 2), left_click_at(4050ms, 1, 2), key_press(5000ms, 5, 0)}),
         true},
        {"cancelled during the search",
         std::unexpected(std::string("Playback cancelled")),
         0ms,
         std::unexpected(std::string("Playback cancelled")),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<automation::SmartActionEvent> reported;
        auto pause = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<VirtualClock> engine_clock;
        const automation::SmartActionEvent decision{"menu_select", "Menu", "executed", "Selecting menu item",
                                                    "Open"};
        // The click step reports its decision, which must reach callbacks.smart_action exactly
        // once, and spends step_takes of virtual time inside outside_schedule.
        EngineFixture engine([&](const MacroEvent& event, automation::PlaybackControl& control)
                                 -> std::expected<std::optional<automation::Placement>, std::string> {
            EXPECT_EQ(event.x, 10.0);
            EXPECT_EQ(event.element->title, "Open");
            control.report_smart_action(decision);
            // Its element search, which the recorded gap did not hold.
            control.outside_schedule([&] { control.clock().sleep_for(c.step_takes); });
            // An error ends the playback, an empty answer skips the click, and a ClickPlace sets
            // where it lands.
            if (!c.answer) return std::unexpected(c.answer.error());
            if (!*c.answer) return std::nullopt;
            return automation::ClickPlace{**c.answer, automation::ClickPlace::Source::Element, std::nullopt};
        });
        engine_clock = engine.clock;
        auto with_element = click(1.0, 10, 20, "left", 2);
        ElementInfo element;
        element.title = "Open";
        with_element.element = element;
        automation::PlaybackCallbacks callbacks;
        callbacks.smart_action = [&](const automation::SmartActionEvent& event) {
            reported.push_back(event);
        };
        auto result =
            automation::play_events(engine.ready(), {with_element, key(2.0, 5)}, nullptr, callbacks);
        EXPECT_EQ(result.has_value(), c.result.has_value());
        EXPECT_EQ(engine.platform->posted(), c.posted);
        EXPECT_EQ(reported, std::vector<automation::SmartActionEvent>{decision});
    }
}

// Each playback looks for its clicks' elements as the Preferences said when it started: a change applies to
// the next Test or run, and not in the middle of one.
TEST(Playback, APlaybackLooksForElementsAsThePreferencesSaidAtItsStart) {
    // The settings function is called once per playback. Its index, clamped to the last entry,
    // gives the first playback's two clicks 3 s and the second playback's click 7 s; asked ends at
    // 2.
    std::vector<automation::ElementFindSettings> chosen = {{3s, false}, {7s, true}};
    std::size_t asked = 0;
    std::vector<automation::ElementFindSettings> seen;
    EngineFixture engine(
        [&](const MacroEvent&, automation::PlaybackControl& control)
            -> std::expected<std::optional<automation::Placement>, std::string> {
            seen.push_back(control.element_find());
            // Every click is skipped; only the settings each one saw matter.
            return std::optional<automation::Placement>{};
        },
        {}, {}, {}, [&] { return chosen[std::min(asked++, chosen.size() - 1)]; });
    auto& manager = engine.ready();
    auto with_element = click(1.0, 10, 20);
    with_element.element = ElementInfo{};
    ASSERT_TRUE(automation::play_events(manager, {with_element, with_element}));
    ASSERT_TRUE(automation::play_events(manager, {with_element}));
    const std::vector<automation::ElementFindSettings> expected = {{3s, false}, {3s, false}, {7s, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(asked, 2u);
}

// The recorded gaps are kept whole: only what stands in for a wait that the recording did not hold (looking
// for the element, the window manager bringing a window forward) moves the rest of the macro. The checks made
// at every click or key (who holds the keyboard focus, where the click's window is) are made inside the gap:
// each key is late by its own check at most, and the lateness does not add up into a drift (wrong target:
// keys pushed back by every check before them).
TEST(Playback, OnlyWorkInPlaceOfARecordedWaitMovesTheSchedule) {
    using automation::ClickPlace;
    constexpr std::int32_t own_pid = 4242;
    struct Case {
        const char* name;
        Duration search_takes{};    // looking for the click's element; no search without one
        Duration look_up_takes{};   // finding the click's window where it is now
        Duration focus_takes{};     // asking who holds the keyboard focus
        bool covered = false;       // another window lies over the click's place until it is brought forward
        bool ours_focused = false;  // one of our windows holds the keyboard focus until then
        Duration click_at{};        // when the click is posted
        std::vector<Duration> keys_at;
    };
    // Keys are recorded at 100, 110 and 120 ms. A 300 ms search moves the click and every key by
    // 300 ms, and a 40 ms raise by 40 ms. A 3 ms focus check makes each key 3 ms late, 103, 113
    // and 123 ms, not 103, 116 and 129 as a drift would. A 5 ms look-up delays only its own click.
    const Case cases[] = {
        {.name = "an element search moves the schedule",
         .search_takes = 300ms,
         .click_at = 300ms,
         .keys_at = {400ms, 410ms, 420ms}},
        {.name = "bringing the click's window forward moves the schedule",
         .covered = true,
         .click_at = 40ms,
         .keys_at = {140ms, 150ms, 160ms}},
        {.name = "bringing the typing's window forward moves the schedule",
         .ours_focused = true,
         .keys_at = {140ms, 150ms, 160ms}},
        {.name = "the typing check does not", .focus_takes = 3ms, .keys_at = {103ms, 113ms, 123ms}},
        {.name = "the click's window look-up does not",
         .look_up_takes = 5ms,
         .click_at = 5ms,
         .keys_at = {100ms, 110ms, 120ms}},
        {.name = "every check at once does not",
         .look_up_takes = 5ms,
         .focus_takes = 3ms,
         .click_at = 5ms,
         .keys_at = {103ms, 113ms, 123ms}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::shared_ptr<automation::SmartClicks> clicks;
        EngineFixture engine(
            [&clicks](const MacroEvent& event, automation::PlaybackControl& control) {
                return clicks->place_click(event, control);
            },
            [&clicks](const MacroEvent& key, automation::PlaybackControl& control) {
                return clicks->check_typing(key, control);
            });
        VirtualClock& clock = *engine.clock;
        // Every window spans 800 by 600 from the origin, so each point lies in all three; only
        // window_at decides which is on top.
        const auto window = [](std::int32_t pid, const char* title, std::uint64_t id) {
            platform::ScreenWindow shown;
            shown.pid = pid;
            shown.title = title;
            shown.id = id;
            shown.area = platform::Rect{0, 0, 800, 600};
            return shown;
        };
        const auto document = window(7, "Document", 1);
        const auto viewer = window(9, "Viewer", 2);
        const auto ours = window(own_pid, "Pelliquart", 3);
        bool raised = false;
        // Focus starts on our own window only in the typing case, and raise hands it to the window
        // raised; those 40 ms are the shift in that case's keys.
        std::optional<platform::ScreenWindow> focus = test.ours_focused ? ours : document;
        automation::WindowDesk desk;
        // Until raise runs, a covered case answers the viewer for every point, so the click's
        // window must be brought forward first.
        desk.window_at = [&](platform::Point) { return test.covered && !raised ? viewer : document; };
        desk.keyboard_focus = [&] {
            clock.advance(test.focus_takes);
            return focus;
        };
        // Each raise costs 40 ms of virtual time and succeeds.
        desk.raise = [&](const platform::ScreenWindow& window) {
            clock.advance(40ms);  // the window manager's turn
            raised = true;
            focus = window;
            return true;
        };
        desk.own_pid = own_pid;
        // The finder reports the element at (10, 20) in the document after search_takes, and the
        // window look-up finds the document after look_up_takes.
        clicks = std::make_shared<automation::SmartClicks>(
            [&](const ElementInfo&, std::stop_token) {
                clock.advance(test.search_takes);
                return std::optional<automation::FoundElement>({{10, 20}, document});
            },
            [&](const WindowInfo&) {
                clock.advance(test.look_up_takes);
                return std::optional(document);
            },
            automation::OwnWindowCheck{}, std::move(desk));
        auto clicked = click(0, 10, 20);
        clicked.window = WindowInfo{"org.example.Editor", "Document", 0, 0};
        // Only the search case gives the click an element; the other cases have no search.
        if (test.search_takes > 0ms) {
            ElementInfo element;
            element.role = "AXButton";
            element.title = "Save";
            element.original_x = 10;
            element.original_y = 20;
            clicked.element = element;
        }
        auto result =
            automation::play_events(engine.ready(), {clicked, key(0.1, 5), key(0.11, 5), key(0.12, 5)});
        ASSERT_TRUE(result) << result.error();
        // Nothing was withheld, so the message names the four events with no summary.
        EXPECT_EQ(result->message, "Playing back 4 events");
        // When each press went out, as "click at 300 ms", "key at 400 ms".
        const auto at_ms = [](platform::Clock::TimePoint when) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
        };
        std::vector<std::string> expected = {
            fmt::format("click at {} ms", at_ms(platform::Clock::TimePoint{} + test.click_at))};
        for (const auto when : test.keys_at)
            expected.push_back(fmt::format("key at {} ms", at_ms(platform::Clock::TimePoint{} + when)));
        std::vector<std::string> pressed;
        // Only presses are compared, key downs and left mouse downs, in posted order.
        for (const auto& posted : engine.platform->posted()) {
            if (posted.kind == PostedEvent::Kind::Key && posted.direction == KeyDirection::Down)
                pressed.push_back(fmt::format("key at {} ms", at_ms(posted.at)));
            if (posted.kind == PostedEvent::Kind::Mouse && posted.mouse_type == EventType::LeftMouseDown)
                pressed.push_back(fmt::format("click at {} ms", at_ms(posted.at)));
        }
        EXPECT_EQ(pressed, expected);
    }
}

TEST(Playback, FallbackSummary) {
    using automation::InputKind;
    const std::string own_focus(automation::typing_into_own_window_reason);
    const std::string after_click(automation::typing_after_unplayed_click_reason);
    const std::string scroll_covered = "scrolling not played: its place is covered by Pelliquart's window";
    struct Case {
        std::vector<automation::NotPlayed> not_played;
        std::string text;
    };
    // Counts go per kind in the order click, drag, key, scroll, with plurals. Distinct reasons
    // follow in first-seen order, at most three, the rest as "and N more": five distinct reasons
    // give three and "and 2 more". A repeated reason appears once, so five keys with one reason
    // add one text.
    const Case cases[] = {
        {{}, ""},
        {{{InputKind::Click, "'Document' not found"}}, "1 click did not play: 'Document' not found"},
        {{{InputKind::Click, "'A' not found"},
          {InputKind::Click, "'A' not found"},
          {InputKind::Click, "'B' is covered by Pelliquart's window"}},
         "3 clicks did not play: 'A' not found, 'B' is covered by Pelliquart's window"},
        {{{InputKind::Click, "'A' not found"},
          {InputKind::Click, "'B' not found"},
          {InputKind::Click, "'C' not found"},
          {InputKind::Click, "'D' not found"},
          {InputKind::Click, "'E' not found"}},
         "5 clicks did not play: 'A' not found, 'B' not found, 'C' not found and 2 more"},
        {{{InputKind::Key, own_focus}},
         "1 key did not play: typing not played: Pelliquart had the keyboard focus"},
        {{{InputKind::Click, "'A' is covered by 'Filter'"},
          {InputKind::Key, own_focus},
          {InputKind::Key, own_focus}},
         "1 click and 2 keys did not play: 'A' is covered by 'Filter', typing not played: Pelliquart had the "
         "keyboard focus"},
        {{{InputKind::Key, after_click}}, "1 key did not play: typing not played: its click did not play"},
        {{{InputKind::Scroll, scroll_covered}, {InputKind::Scroll, scroll_covered}},
         "2 scrolls did not play: scrolling not played: its place is covered by Pelliquart's window"},
        // A key counts as a key whatever its reason says, and a drag as a drag, not as a click.
        {{{InputKind::Click, "'Tool' is not open"},
          {InputKind::Drag, "'Tool' is not open"},
          {InputKind::Key, after_click},
          {InputKind::Scroll, scroll_covered}},
         "1 click, 1 drag, 1 key and 1 scroll did not play: 'Tool' is not open, typing not played: its click "
         "did not play, scrolling not played: its place is covered by Pelliquart's window"},
        {{{InputKind::Click, "'Tool' is not open"},
          {InputKind::Key, after_click},
          {InputKind::Key, after_click},
          {InputKind::Key, after_click},
          {InputKind::Key, after_click},
          {InputKind::Key, after_click}},
         "1 click and 5 keys did not play: 'Tool' is not open, typing not played: its click did not play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(automation::fallback_summary(c.not_played), c.text);
    }
}

// A click whose place one of our own windows covers is not posted, nor is its release moved there; it is
// told like one that fell back, and the playback goes on.
TEST(Playback, ACoveredClickPostsNothingAndIsTold) {
    EngineFixture engine(
        [](const MacroEvent& event,
           automation::PlaybackControl&) -> std::expected<std::optional<automation::Placement>, std::string> {
            // Only the click at x 10 is withheld; any other lands where it was recorded.
            if (event.x == 10.0) {
                return automation::Withheld{"'Line Numbers' is covered by Pelliquart's window"};
            }
            return automation::ClickPlace{{*event.x, *event.y}, automation::ClickPlace::Source::Recorded};
        });
    std::vector<std::string> told;
    const auto callbacks = telling(told);
    auto covered = click(0, 10, 20);
    auto open = click(1.0, 30, 40);
    for (auto* event : {&covered, &open})
        event->window = WindowInfo{"org.example.Editor", "Editor", 0, 0};
    // The key at 0.5 s follows the unplayed click, so it is withheld too and told as 2/3; the
    // click at 1 s plays and is all that is posted.
    auto result = automation::play_events(engine.ready(), {covered, key(0.5, 5), open}, nullptr, callbacks);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(
        result->message,
        "Playing back 3 events; 1 click and 1 key did not play: 'Line Numbers' is covered by Pelliquart's "
        "window, typing not played: its click did not play");
    EXPECT_EQ(told, (std::vector<std::string>{"1/3 'Line Numbers' is covered by Pelliquart's window",
                                              "2/3 typing not played: its click did not play"}));
    EXPECT_EQ(engine.platform->posted(), left_click_at(1000ms, 30, 40));
}

// A drag plays where the smart-action step puts its press as a click into its window, its whole path moved by
// as much, so that a slider is dragged where it is now. A drag whose press or drop would land on one of our
// own windows posts nothing and is told like a click that did not play; a scroll there is not posted either,
// and is counted.
TEST(Playback, ADragMovesWithItsWindowAndNothingGoesIntoOurWindows) {
    using Source = automation::ClickPlace::Source;
    const std::string ours_text = "its place is covered by Pelliquart's window";
    struct Case {
        const char* name;
        automation::Placement press;          // where the step puts the press as a click into its window
        std::optional<platform::Point> ours;  // a place one of our own windows covers
        std::vector<PostedEvent> posted;
        std::vector<std::string> told;
    };
    // The recorded drag pressed at (10, 10), dragged to (20, 10) and (40, 10), and dropped there,
    // here shifted by dx and dy.
    const auto drag_at = [](double dx, double dy) {
        return std::vector<PostedEvent>{mouse(0ms, EventType::LeftMouseDown, 10 + dx, 10 + dy),
                                        mouse(100ms, EventType::LeftMouseDragged, 20 + dx, 10 + dy),
                                        mouse(200ms, EventType::LeftMouseDragged, 40 + dx, 10 + dy),
                                        mouse(300ms, EventType::LeftMouseUp, 40 + dx, 10 + dy)};
    };
    const std::vector<PostedEvent> then_moved = {mouse(400ms, EventType::MouseMoved, 500, 500)};
    const std::vector<PostedEvent> then_scrolled = {scrolled(500ms, 3, 0)};
    // In the first case the press is placed at (110, 60), an offset of (100, 50), and the path
    // follows it. Withholding the press or its drop posts nothing of the drag, and the scroll
    // after it is withheld as its click's; the move to (500, 500) still goes out.
    const Case cases[] = {
        {"its window moved: the whole path moves with it",
         automation::ClickPlace{{110, 60}, Source::Window},
         std::nullopt,
         join({drag_at(100, 50), then_moved, then_scrolled}),
         {}},
        {"its window not found: the recorded path",
         automation::ClickPlace{{10, 10}, Source::Recorded},
         std::nullopt,
         join({drag_at(0, 0), then_moved, then_scrolled}),
         {}},
        {"its press on our own window: nothing of it posted, nor the scroll after it",
         automation::Withheld{ours_text},
         std::nullopt,
         then_moved,
         {"1/6 " + ours_text, "6/6 scroll not played: its click did not play"}},
        {"its drop on our own window: nothing of it posted",
         automation::ClickPlace{{110, 60}, Source::Window},
         platform::Point{140, 60},
         then_moved,
         {"1/6 " + ours_text, "6/6 scroll not played: its click did not play"}},
        {"a scroll onto our own window: not posted, and counted",
         automation::ClickPlace{{110, 60}, Source::Window},
         platform::Point{500, 500},
         join({drag_at(100, 50), then_moved}),
         {"6/6 scroll not played: " + ours_text}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EngineFixture engine(
            [&test, &ours_text](const MacroEvent& event, automation::PlaybackControl&)
                -> std::expected<std::optional<automation::Placement>, std::string> {
                EXPECT_FALSE(event.element.has_value());
                const platform::Point at{*event.x, *event.y};
                // The press is known by its window and its recorded place.
                if (event.window && at == platform::Point{10, 10}) return test.press;
                // Elsewhere in the press's window: moved with it as the press was.
                const auto* pressed = std::get_if<automation::ClickPlace>(&test.press);
                // A point with a window moves by the press's offset: (40, 10) with (100, 50)
                // becomes (140, 60), the drop place that the fourth case withholds.
                const platform::Point placed =
                    event.window && pressed
                        ? platform::Point{at.x + pressed->point.x - 10, at.y + pressed->point.y - 10}
                        : at;
                if (test.ours == placed) return automation::Withheld{ours_text};
                return automation::ClickPlace{placed, event.window ? Source::Window : Source::Recorded};
            },
            {},
            [&test, &ours_text](const MacroEvent&, platform::Point pointer, automation::PlaybackControl&)
                -> std::expected<automation::ScrollPlace, std::string> {
                if (test.ours == pointer) return automation::Withheld{"scroll not played: " + ours_text};
                // An empty window answer lets the scroll post.
                return std::optional<platform::ScreenWindow>{};
            });
        std::vector<std::string> told;
        const auto callbacks = telling(told);
        auto press = click(0, 10, 10);
        press.window = WindowInfo{"org.example.Editor", "Editor", 0, 0};
        ElementInfo slider;
        slider.role = "AXSlider";
        slider.original_x = 10;
        slider.original_y = 10;
        press.element = slider;
        const std::vector<MacroEvent> events = {press,
                                                at(0.1, 6, 20, 10),
                                                at(0.2, 6, 40, 10),
                                                at(0.3, 2, 40, 10),
                                                at(0.4, 5, 500, 500),
                                                scroll(0.5, 3, {})};
        auto result = automation::play_events(engine.ready(), events, nullptr, callbacks);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(engine.platform->posted(), test.posted);
        EXPECT_EQ(told, test.told);
    }
}

// A key that the typing step withholds is not posted, down or up, and is told and counted; the playback goes
// on with the keys after it.
TEST(Playback, AWithheldKeyPostsNothingAndIsCounted) {
    int asked = 0;
    EngineFixture engine(
        {},
        [&](const MacroEvent&,
            automation::PlaybackControl&) -> std::expected<std::optional<std::string>, std::string> {
            // The first two asks are withheld, and every later one passes.
            if (++asked <= 2) return std::string(automation::typing_into_own_window_reason);
            return std::nullopt;
        });
    std::vector<std::string> told;
    const auto callbacks = telling(told);
    // Key 5 at 0 s and key 6 at 0.5 s are the first two downs and are withheld. The release at 0.1
    // s is not asked and posts nothing, and key 7 at 1 s goes out. The numbers in told count every
    // event, the release included.
    auto result = automation::play_events(
        engine.ready(), {key(0, 5), key(0.1, 5, nullptr, 11), key(0.5, 6), key(1.0, 7)}, nullptr, callbacks);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(
        result->message,
        "Playing back 4 events; 2 keys did not play: typing not played: Pelliquart had the keyboard focus");
    EXPECT_EQ(told, (std::vector<std::string>{"1/4 typing not played: Pelliquart had the keyboard focus",
                                              "3/4 typing not played: Pelliquart had the keyboard focus"}));
    EXPECT_EQ(engine.platform->posted(), key_press(1000ms, 7, 0));
    EXPECT_EQ(asked, 3) << "asked once a key, not for its release";
}

// After a click that did not play, whether it was withheld or its press went into another window, the keys
// that follow are not posted, up to the next click that plays: they would go wherever the focus happens to
// be. Keys before any click go where the focus is.
TEST(Playback, KeysAfterAClickThatDidNotPlayAreNotPosted) {
    using Source = automation::ClickPlace::Source;
    const std::string covered = "'Name' is covered by 'Viewer'";
    const std::string unplayed(automation::typing_after_unplayed_click_reason);
    struct Case {
        const char* name;
        bool first_withheld;  // the step withholds the click at (10, 20)
        std::vector<PostedEvent> posted;
        std::vector<std::string> told;
    };
    const auto second_click_and_key = join({left_click_at(2000ms, 30, 40), key_press(2500ms, 7, 0)});
    // Key 4 at 0 s comes before any click and plays. With the first click withheld, the downs of
    // keys 5 and 6 (events 3 and 5) are withheld, and the release, event 4, is not told. The click
    // at 2 s plays and lets key 7 through.
    const Case cases[] = {
        {"a click withheld as covered",
         true,
         join({key_press(0ms, 4, 0), second_click_and_key}),
         {"2/7 " + covered, "3/7 " + unplayed, "5/7 " + unplayed}},
        {"a click that played",
         false,
         join({key_press(0ms, 4, 0), left_click_at(1000ms, 10, 20), key_press(1200ms, 5, 0),
               key_press(1400ms, 6, 0), second_click_and_key}),
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EngineFixture engine([&test, &covered](const MacroEvent& event, automation::PlaybackControl&)
                                 -> std::expected<std::optional<automation::Placement>, std::string> {
            const platform::Point at{*event.x, *event.y};
            if (at == platform::Point{10, 20} && test.first_withheld) return automation::Withheld{covered};
            return automation::ClickPlace{at, Source::Element};
        });
        std::vector<std::string> told;
        const auto callbacks = telling(told);
        const std::vector<MacroEvent> events = {
            key(0, 4),   click(1.0, 10, 20), key(1.2, 5), key(1.3, 5, nullptr, 11),
            key(1.4, 6), click(2.0, 30, 40), key(2.5, 7)};
        auto result = automation::play_events(engine.ready(), events, nullptr, callbacks);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(engine.platform->posted(), test.posted);
        EXPECT_EQ(told, test.told);
    }
}

// Scrolls that are not posted are counted: a playback whose scrolls were all withheld does not read as one
// in which every event played.
TEST(Playback, WithheldScrollsAreCounted) {
    EngineFixture engine(
        {}, {},
        [](const MacroEvent&, platform::Point,
           automation::PlaybackControl&) -> std::expected<automation::ScrollPlace, std::string> {
            return automation::Withheld{
                "scroll not played: its place is covered by "
                "Pelliquart's window"};
        });
    // The scroll step is given this pointer as the place of each scroll.
    engine.platform->set_pointer({500, 500});
    // 0.4 truncates to zero, so only two scrolls had anything to post; those are counted as not
    // played.
    auto result = automation::play_events(engine.ready(),
                                          {scroll(0, 3, {}), scroll(0.1, -2, {}), scroll(0.2, 0.4, {})});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->message,
              "Playing back 3 events; 2 scrolls did not play: scroll not played: its place is covered by "
              "Pelliquart's window");
    EXPECT_TRUE(engine.platform->posted().empty());
}

// A drag plays moved with its press's window only where its drop lies in that window as it is now: a drop
// recorded in another window would be carried into whatever lies at the moved place, so the drag is not
// posted and is counted, and the typing after it is not posted either. Where the press's window has not
// moved, the drop goes to its recorded place.
TEST(Playback, ADropInAnotherWindowDoesNotMoveWithThePressWindow) {
    struct Case {
        const char* name;
        platform::Point editor_now;  // recorded at (0, 0)
        platform::Point dropped;     // recorded
        std::vector<PostedEvent> posted;
        std::vector<std::string> told;
    };
    const auto drag = [](platform::Point from, platform::Point to) {
        return std::vector<PostedEvent>{mouse(0ms, EventType::LeftMouseDown, from.x, from.y),
                                        mouse(100ms, EventType::LeftMouseDragged, to.x, to.y),
                                        mouse(200ms, EventType::LeftMouseUp, to.x, to.y)};
    };
    // With the editor at (100, 50), the press (10, 10) goes to (110, 60) and the drop (40, 10) to
    // (140, 60), inside the 200 by 200 editor. A drop recorded at (310, 10) lies in the viewer at
    // (300, 0), and moved it would be (410, 60), still in the viewer. So the drag is withheld, and
    // key 5 after it too. With the editor in place, the drop keeps (310, 10).
    const Case cases[] = {
        {"dropped in the moved press's window: moved with it",
         {100, 50},
         {40, 10},
         join({drag({110, 60}, {140, 60}), key_press(300ms, 5, 0)}),
         {}},
        {"dropped in another window, the press's window moved: not posted",
         {100, 50},
         {310, 10},
         {},
         {"1/4 'Editor' is covered by 'Viewer'", "4/4 typing not played: its click did not play"}},
        {"dropped in another window, the press's window in place: as recorded",
         {0, 0},
         {310, 10},
         join({drag({10, 10}, {310, 10}), key_press(300ms, 5, 0)}),
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        VirtualClock desk_clock;
        // The fake desktop runs on its own clock, apart from the engine's.
        FakeAccessibility desktop(desk_clock);
        platform::ScreenWindow editor{7, "org.example.Editor", "Editor", test.editor_now};
        editor.id = 1;
        editor.window_type = "normal";
        platform::ScreenWindow viewer{9, "org.example.Viewer", "Viewer", {300, 0}};
        viewer.id = 2;
        desktop.set_windows(
            {{editor, {test.editor_now.x, test.editor_now.y, 200, 200}}, {viewer, {300, 0, 200, 200}}});
        automation::WindowDesk desk;
        desk.window_at = [&desktop](platform::Point point) { return desktop.window_taking_point(point); };
        desk.raise = [&desktop](const platform::ScreenWindow& window) {
            return desktop.raise_window(window);
        };
        desk.own_pid = 4242;
        // No element finder is given; the press's window is looked up in the fake desktop.
        auto clicks = std::make_shared<automation::SmartClicks>(
            automation::ElementFinder{},
            [&desktop](const WindowInfo& window) { return automation::find_window(desktop, window); },
            automation::OwnWindowCheck{}, std::move(desk));
        EngineFixture engine([clicks](const MacroEvent& event, automation::PlaybackControl& control) {
            return clicks->place_click(event, control);
        });
        std::vector<std::string> told;
        const auto callbacks = telling(told);
        auto press = click(0, 10, 10);
        press.window = WindowInfo{"org.example.Editor", "Editor", 0, 0};
        const std::vector<MacroEvent> events = {press, at(0.1, 6, test.dropped.x, test.dropped.y),
                                                at(0.2, 2, test.dropped.x, test.dropped.y), key(0.3, 5)};
        auto result = automation::play_events(engine.ready(), events, nullptr, callbacks);
        ASSERT_TRUE(result) << result.error();
        auto posted = engine.platform->posted();
        // The time the drop's check waited for the press's window to come forward is not the drag's.
        for (auto& event : posted)
            event.at = platform::Clock::TimePoint{} + (event.at - posted.front().at);
        EXPECT_EQ(posted, test.posted);
        EXPECT_EQ(told, test.told);
    }
}

TEST(Playback, ShortestDecimal) {
    struct Case {
        double value;
        std::string text;
    };
    // Negative values as the timestamp errors print them: the shortest digits, with no exponent,
    // so -1e21 is written in full and -1e-7 as -0.0000001.
    const Case cases[] = {{-0.5, "-0.5"},        {-2, "-2"},
                          {-0.1, "-0.1"},        {-1e21, "-1000000000000000000000"},
                          {-1e-7, "-0.0000001"}, {-123.456, "-123.456"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(automation::shortest_decimal(c.value), c.text);
    }
}

}  // namespace
}  // namespace pelliquart::testing
