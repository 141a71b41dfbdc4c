/*
 * Tests QuitDeadline, which once armed with a status calls an end-process callback after its
 * limit, holding off while a supplied check reports storage work. Ending turns that callback into
 * a promise, so a test sees whether, and with which status, the process would end without ending
 * anything. The first duration is the limit and the second bounds the wait for storage work. The
 * last test expects that disarming, and arming after a disarm, leaves the callback uncalled.
 */
#include "app/quit_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace pelliquart {
namespace {

using namespace std::chrono_literals;

// Bounds for what only a broken deadline lets pass; no test waits this long when it holds.
constexpr auto patience = 10s;

struct Ending {
    std::promise<int> status;
    std::future<int> ended = status.get_future();
    std::function<void(int)> end_process() {
        // A promise takes one value, so a second end would throw std::future_error.
        return [this](int code) { status.set_value(code); };
    }
};

TEST(QuitDeadline, EndsTheProcessOnceTheLimitPassesButNeverCutsStorageWorkOff) {
    // Runs once where storage_ended() stops the wait and once where the check itself turns false.
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told ? "told that storage has ended" : "storage found idle");
        Ending ending;
        std::atomic<bool> storing{true};
        std::atomic<int> looks{0};
        QuitDeadline deadline(
            {0ms, 1h},
            [&] {
                ++looks;
                return storing.load();
            },
            ending.end_process());
        // Status 3 must reach the callback, as the final check shows.
        deadline.arm(3);
        // It keeps looking while storage work goes on, and ends nothing meanwhile.
        for (auto give_up = std::chrono::steady_clock::now() + patience;
             looks < 3 && std::chrono::steady_clock::now() < give_up;)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(looks, 3);
        // A zero wait only polls: timeout means nothing has ended yet.
        EXPECT_EQ(ending.ended.wait_for(0s), std::future_status::timeout);
        if (told) {
            deadline.storage_ended();
            const int looked = looks;
            ASSERT_EQ(ending.ended.wait_for(patience), std::future_status::ready);
            // At most one look may still be in flight after storage_ended().
            EXPECT_LE(looks, looked + 1) << "no more looks once told";
        } else {
            storing = false;
            ASSERT_EQ(ending.ended.wait_for(patience), std::future_status::ready);
        }
        EXPECT_EQ(ending.ended.get(), 3);
    }
}

TEST(QuitDeadline, StorageWorkIsWaitedForOnlyUpToItsOwnLimit) {
    Ending ending;
    QuitDeadline deadline(
        {0ms, 0ms}, [] { return true; }, ending.end_process());
    // Storage is always busy and both limits are zero, so the end comes from the storage bound,
    // with status 0.
    deadline.arm(0);
    ASSERT_EQ(ending.ended.wait_for(patience), std::future_status::ready);
    EXPECT_EQ(ending.ended.get(), 0);
}

TEST(QuitDeadline, AProcessThatEndsInTimeIsLeftToEndTheOrdinaryWay) {
    Ending ending;
    {
        QuitDeadline deadline(
            {1h, 1h}, [] { return false; }, ending.end_process());
        deadline.arm(0);
        // Re-arming and then disarming, all inside a 1 h limit, must end nothing, also after the
        // deadline is destroyed at the closing brace.
        deadline.arm(1);
        deadline.disarm();
    }
    QuitDeadline never_armed(
        {0ms, 0ms}, [] { return false; }, ending.end_process());
    never_armed.disarm();
    never_armed.arm(2);
    EXPECT_EQ(ending.ended.wait_for(0s), std::future_status::timeout);
}

}  // namespace
}  // namespace pelliquart
