/*
 * Checks the pointer nudge against a fake platform and a virtual clock. nudge_target turns an
 * angle and a distance into a point, rounded half away from zero and kept on the main display.
 * nudge_pointer moves the pointer there, pauses and moves it back. ScriptedRandom fixes the angle
 * fraction, distance fraction and extra pause that each draw returns, so every posted point and
 * the pause between points are known in advance.
 */
#include "keep_awake/pointer_nudge.h"

#include <gtest/gtest.h>

#include <numbers>

#include "keep_awake/scripted_random.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::keep_awake {
namespace {

using platform::Point;
using platform::Rect;
using namespace std::chrono_literals;

TEST(NudgeTarget, OffsetsAreRoundedHalfAwayFromZeroAndHeldOnTheMainDisplay) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char* name;
        Point origin;
        double angle;
        double distance;
        Point expected;
    };
    const Rect display{200, 100, 1440, 900};  // the origin of the bounds plays no part
    // Targets are clamped to 0..width-1 and 0..height-1 of the display's size; e.g. x 3000 + 1
    // becomes 1439 and y -40 becomes 0.
    const Case cases[] = {
        {"right", {100, 100}, 0, 3, {103, 100}},
        {"down", {100, 100}, pi / 2, 3, {100, 103}},
        {"half a point left rounds away from zero", {100, 100}, pi, 2.5, {97, 100}},
        {"half a point right rounds away from zero", {100, 100}, 0, 2.5, {103, 100}},
        {"left edge: a move to the left stays at 0", {0, 50}, pi, 5, {0, 50}},
        {"bottom edge: held at height - 1", {50, 899}, pi / 2, 5, {50, 899}},
        {"right edge: held at width - 1", {1439, 50}, 0, 5, {1439, 50}},
        {"a pointer on another display is brought onto the main one", {3000, -40}, 0, 1, {1439, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = nudge_target(c.origin, display, c.angle, c.distance);
        EXPECT_EQ(target.x, c.expected.x);
        EXPECT_EQ(target.y, c.expected.y);
    }
}

TEST(NudgeTarget, ABoundOfOneMovesAtMostOnePointOnEachAxis) {
    // Sixty-four angles spread over a full turn; with a distance of 1, rounding still keeps each
    // axis within one point, diagonals included.
    for (int step = 0; step < 64; ++step) {
        const double angle = step * 6.283185307179586 / 64;
        const auto target = nudge_target({500, 500}, {0, 0, 1440, 900}, angle, 1);
        SCOPED_TRACE(angle);
        EXPECT_LE(std::abs(target.x - 500), 1);
        EXPECT_LE(std::abs(target.y - 500), 1);
    }
}

TEST(NudgePointer, MovesAwayPausesAndReturnsToWhereThePointerWas) {
    testing::VirtualClock clock;
    testing::FakePlatform platform(clock);
    platform.set_pointer({300, 200});
    // A quarter turn (down), the distance fraction 0.5 of a bound of 11 (1 + 10 * 0.5 = 6), 12 ms more pause.
    testing::ScriptedRandom random(0.25, 0.5, 12);

    ASSERT_TRUE(nudge_pointer(platform, clock, random, 11));

    const auto posted = platform.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].mouse_type, platform::EventType::MouseMoved);
    EXPECT_EQ(posted[0].point, (Point{300, 206}));
    EXPECT_EQ(posted[1].point, (Point{300, 200}));
    // The pause is the 30 ms base plus the scripted 12 ms, measured between the two posted events.
    EXPECT_EQ(posted[1].at - posted[0].at, 42ms);
}

TEST(NudgePointer, FailuresAnswerTheirTextsAndNeverLeaveThePointerAway) {
    struct Case {
        const char* name;
        testing::FakeFailures failures;
        const char* expected;
    };
    testing::FakeFailures no_source;
    no_source.event_source = true;
    testing::FakeFailures no_position;
    no_position.pointer_location = true;
    testing::FakeFailures no_move;
    no_move.mouse = true;
    const Case cases[] = {
        {"no event source", no_source, "Failed to create event source"},
        {"no pointer position", no_position, "Failed to create event for position"},
        {"the move cannot be posted", no_move, "Failed to create mouse move event"},
    };
    // Each failure comes before any event is posted, so the pointer stays put and no pause is
    // slept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualClock clock;
        testing::FakePlatform platform(clock);
        platform.set_pointer({10, 10});
        platform.set_failures(c.failures);
        testing::ScriptedRandom random(0, 0.5, 0);
        const auto moved = nudge_pointer(platform, clock, random, 20);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), c.expected);
        EXPECT_TRUE(platform.posted().empty());
        EXPECT_TRUE(clock.sleeps().empty()) << "no pause without a move";
    }
}

}  // namespace
}  // namespace pelliquart::keep_awake
