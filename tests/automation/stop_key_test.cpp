/*
 * Checks the stop-key test on single captured events, and StopKeyWatcher, which reads scripted
 * capture batches from the fake platform on another thread and calls its callback when the stop
 * key arrives. Tests on the watcher poll an atomic counter, then destroy the watcher before
 * reading it for the last time.
 */
#include "automation/stop_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using platform::CapturedEvent;
using platform::EventType;
namespace flag = platform::flags;

// Builds a captured key event; key down unless told otherwise.
CapturedEvent key(std::uint16_t code, std::uint64_t flags, EventType type = EventType::KeyDown) {
    CapturedEvent event;
    event.type = type;
    event.key_code = code;
    event.flags = flags;
    return event;
}

// Only a key down of code 53 with control stops; shift or caps lock alongside are allowed, but
// command or alternate cancels it.
TEST(StopKey, OnlyControlEscapeWithOrWithoutShiftStops) {
    struct Case {
        const char* name;
        CapturedEvent event;
        bool stops;
    };
    const Case cases[] = {
        {"control+escape", key(53, flag::control), true},
        {"control+shift+escape", key(53, flag::control | flag::shift), true},
        {"with caps lock on", key(53, flag::control | flag::alpha_shift), true},
        {"super+escape", key(53, flag::command), false},
        {"control+super+escape", key(53, flag::control | flag::command), false},
        {"control+alt+escape", key(53, flag::control | flag::alternate), false},
        {"escape alone", key(53, 0), false},
        {"the key up", key(53, flag::control, EventType::KeyUp), false},
        {"control+a", key(0, flag::control), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(is_stop_key(test.event), test.stops);
    }
}

// Waits, bounded, for a condition that another thread brings about.
template <class Condition>
bool eventually(Condition condition) {
    // Up to 2000 rounds of 1 ms, about two seconds, then one last check so a condition met on the
    // final round still counts.
    for (int round = 0; round < 2000 && !condition(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// The first batch holds no stop key, the next two each hold one; the callback must run once, not
// twice, and reset ends the watcher before the final count.
TEST(StopKeyWatcher, TellsOnceOfTheFirstStopKey) {
    testing::VirtualClock clock;
    testing::FakePlatform platform(clock);
    platform.script_capture(
        {key(0, flag::control), key(53, flag::command), key(53, flag::control, EventType::KeyUp)});
    platform.script_capture({key(53, flag::control | flag::shift)});
    platform.script_capture({key(53, flag::control)});
    std::atomic<int> told{0};
    auto watcher = StopKeyWatcher::start(platform, [&] { ++told; });
    ASSERT_TRUE(watcher) << watcher.error();
    ASSERT_TRUE(eventually([&] { return told.load() > 0; }));
    watcher->reset();
    EXPECT_EQ(told.load(), 1);
}

// Ending the watcher with nothing scripted returns and never calls back.
TEST(StopKeyWatcher, EndsWithItsOwnerWithoutAKey) {
    testing::VirtualClock clock;
    testing::FakePlatform platform(clock);
    std::atomic<int> told{0};
    auto watcher = StopKeyWatcher::start(platform, [&] { ++told; });
    ASSERT_TRUE(watcher);
    watcher->reset();
    EXPECT_EQ(told.load(), 0);
}

// The failing capture surfaces from start as an error carrying the fake's message.
TEST(StopKeyWatcher, ACaptureThatCannotOpenIsRefused) {
    testing::VirtualClock clock;
    testing::FakePlatform platform(clock);
    platform.set_failures({.capture = true});
    auto watcher = StopKeyWatcher::start(platform, [] {});
    ASSERT_FALSE(watcher);
    EXPECT_EQ(watcher.error(), "fake capture failure");
}

}  // namespace
}  // namespace pelliquart::automation
