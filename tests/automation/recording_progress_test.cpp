#include "automation/recording_progress.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// The count is told after every second, also when it has not moved (the pages take each report as a sign that
// the recording runs), and the thread ends with the object.
TEST(RecordingProgress, TellsTheCountAfterEverySecond) {
    testing::VirtualClock clock;
    // The recording's count after the first, second and third second, and from then on.
    const std::vector<std::size_t> counts = {2, 2, 5};
    std::atomic<std::size_t> seconds{0};
    clock.on_sleep([&](auto) { seconds.fetch_add(1); });
    std::mutex mutex;
    std::vector<std::size_t> reports;
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return reports;
    };
    {
        RecordingProgress progress(
            clock, [&] { return counts[std::min(seconds.load(), counts.size()) - 1]; },
            [&](std::size_t count) {
                std::lock_guard lock(mutex);
                reports.push_back(count);
            });
        for (int round = 0; round < 2000 && reported().size() < counts.size(); ++round) {
            std::this_thread::sleep_for(1ms);
        }
    }
    const auto told = reported();
    ASSERT_GE(told.size(), counts.size());
    EXPECT_EQ(std::vector<std::size_t>(told.begin(), told.begin() + 3), counts);
    for (const auto sleep : clock.sleeps())
        EXPECT_EQ(sleep, RecordingProgress::period);
}

}  // namespace
}  // namespace pelliquart::automation
