#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace pelliquart::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Bounds far from any wait asked for: a sleep that ends early ends within a few milliseconds, one that does
// not lasts tens of seconds.
constexpr auto long_sleep = 30s;
constexpr auto cut_short = 5s;

TEST(WakeSignal, EndsASleepOnlyForAMovePastWhatTheSleeperSaw) {
    struct Case {
        const char* name;
        bool moved_before;       // the signal moves between the sleeper's reading and its sleep
        bool woken_during;       // the signal moves while the sleeper sleeps
        Steady::duration asked;  // how long the sleep is asked to last
        bool ends_early;
    };
    const std::vector<Case> cases = {
        {"woken while asleep", false, true, long_sleep, true},
        {"woken between the look and the sleep", true, false, long_sleep, true},
        {"nobody wakes it", false, false, 20ms, false},
        {"a sleep of nothing", false, false, 0ms, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WakeSignal signal;
        const auto seen = signal.seen();
        if (test.moved_before) signal.wake();
        const auto began = Steady::now();
        std::jthread waker;
        if (test.woken_during) {
            waker = std::jthread([&signal] {
                std::this_thread::sleep_for(50ms);
                signal.wake();
            });
        }
        signal.sleep_for(test.asked, seen);
        const auto slept = Steady::now() - began;
        if (test.ends_early) {
            EXPECT_LT(slept, cut_short);
        } else {
            EXPECT_GE(slept, test.asked);
        }
    }
}

// The loop of one sleep on a clock of the test's own: whatever the wait does, the sleep lasts until its
// deadline or the move, and a wait that fails at once is never called in a tight loop.
TEST(WakeSignal, ASleepWhoseWaitFailsStillSleeps) {
    using Time = std::chrono::nanoseconds;
    enum class WaitKind { Works, FailsAtOnce, WakesSpuriouslyThenWorks, MovedDuring };
    struct Case {
        const char* name;
        WaitKind wait;
        Time asked;
        Time slept;      // how long the sleep lasted on the test's clock
        int most_waits;  // a bound on the waits it made: no spinning
    };
    const std::vector<Case> cases = {
        {"a wait that works", WaitKind::Works, 50ms, 50ms, 1},
        {"a wait that fails at once every time", WaitKind::FailsAtOnce, 50ms, 50ms, 51},
        {"a spurious wake", WaitKind::WakesSpuriouslyThenWorks, 50ms, 50ms, 2},
        {"a move during the wait", WaitKind::MovedDuring, 50ms, 20ms, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Time now{0};
        bool moved = false;
        int waits = 0;
        Time rested{0};
        sleep_until_moved([&] { return now; }, now + test.asked, [&] { return moved; },
                          [&](Time until) {
                              ++waits;
                              switch (test.wait) {
                                  case WaitKind::Works:
                                      now = until;
                                      break;
                                  case WaitKind::FailsAtOnce:
                                      break;
                                  case WaitKind::WakesSpuriouslyThenWorks:
                                      if (waits > 1) now = until;
                                      break;
                                  case WaitKind::MovedDuring:
                                      now += 20ms;
                                      moved = true;
                                      break;
                              }
                          },
                          [&](Time rest) {
                              rested += rest;
                              now += rest;
                          });
        EXPECT_EQ(now, test.slept);
        EXPECT_LE(waits, test.most_waits);
        if (test.wait == WaitKind::FailsAtOnce) {
            EXPECT_EQ(rested, test.asked);
        }
    }
}

// The machine's clock sleeps on the signal; a clock of its own time (as tests use) sleeps its time out.
TEST(WakeSignal, TheSteadyClockSleepsOnIt) {
    WakeSignal signal;
    const auto seen = signal.seen();
    signal.wake();
    SteadyClock clock;
    const auto began = Steady::now();
    clock.sleep_unless_woken(long_sleep, signal, seen);
    EXPECT_LT(Steady::now() - began, cut_short);
}

}  // namespace
}  // namespace pelliquart::platform
