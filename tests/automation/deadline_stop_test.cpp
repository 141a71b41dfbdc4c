/*
 * Checks that DeadlineStop's token is requested once a virtual clock reaches a deadline three
 * seconds after the start, or once the stop source it follows is requested, and never before
 * either. It also checks that destroying it does not wait out a distant deadline. Its watch runs
 * apart from the test, so stopped cases poll the token for a bounded time.
 */
#include "automation/deadline_stop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// Waits, bounded, for the watching thread to see what the test did.
bool stops_soon(const std::stop_token& token) {
    // 2000 rounds of 1 ms keep the wait near two real seconds, so a stop that never comes fails
    // the case instead of hanging it.
    for (int round = 0; round < 2000 && !token.stop_requested(); ++round)
        std::this_thread::sleep_for(1ms);
    return token.stop_requested();
}

TEST(DeadlineStop, StopsAtTheDeadlineOrWithTheStopItFollowsAndNotBefore) {
    struct Case {
        const char* name;
        platform::Clock::Duration moved;  // the clock's time after the start
        bool sooner_stopped;
        bool stopped;
    };
    const Case cases[] = {
        {"the clock short of the deadline", 2999ms, false, false},
        {"the clock at the deadline", 3s, false, true},
        {"the clock past it in one jump", 1h, false, true},
        {"the stop it follows, before the deadline", 0s, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        std::stop_source sooner;
        DeadlineStop stop(clock, clock.now() + 3s, sooner.get_token());
        clock.advance(test.moved);
        if (test.sooner_stopped) sooner.request_stop();
        if (test.stopped) {
            EXPECT_TRUE(stops_soon(stop.token()));
        } else {
            // A few of its looks at the clock.
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(stop.token().stop_requested());
        }
    }
}

TEST(DeadlineStop, ItsEndDoesNotWaitForTheDeadline) {
    testing::VirtualClock clock;
    const auto start = std::chrono::steady_clock::now();
    { DeadlineStop stop(clock, clock.now() + 24h); }
    // Waiting for this deadline would never end, since the virtual clock is never moved here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace pelliquart::automation
