#include "automation/click_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// A capture that holds its first call until the test lets it go, notes the order of the points it was asked
// about, and finds a button everywhere except where it is told to get no answer.
class HeldCapture {
  public:
    ClickCapture::Capture function() {
        return [this](double x, double, bool, const PressWindow&, ClickCapture::Clock::time_point,
                      std::stop_token) -> std::expected<ClickTarget, platform::NoAnswer> {
            std::unique_lock lock(mutex_);
            asked_.push_back(x);
            changed_.notify_all();
            changed_.wait_for(lock, 10s, [&] { return released_; });
            if (x == unanswered_x) return std::unexpected(platform::NoAnswer{});
            ClickTarget target;
            target.element = ElementInfo{};
            target.element->role = "AXButton";
            return target;
        };
    }
    // Waits, bounded, until the capture has been asked about `count` points.
    bool wait_until_asked(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return asked_.size() >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<double> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    static constexpr double unanswered_x = 99;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> asked_;
    bool released_ = false;
};

// A menu goes away soon after the click on its item: that click is captured before the clicks that were
// waiting, in the order such clicks came.
TEST(ClickCapture, AClickOnAPopupIsCapturedBeforeTheClicksWaiting) {
    HeldCapture held;
    ClickCapture capture(held.function());
    capture.submit(0, 1, 0);
    ASSERT_TRUE(held.wait_until_asked(1));
    capture.submit(1, 2, 0);
    capture.submit(2, 3, 0, true);
    capture.submit(3, 4, 0, true);
    held.release();
    const auto captured = capture.finish(10s);
    EXPECT_EQ(held.asked(), (std::vector<double>{1, 3, 4, 2}));
    EXPECT_EQ(captured.size(), 4u);
}

// A click whose capture got no answer is worth another try at the stop, unless it was on a pop-up: by then
// another try finds what the pop-up covered, so it keeps nothing.
TEST(ClickCapture, AnUnansweredClickOnAPopupKeepsNothingWhereAnOrdinaryOneIsLeftForAnotherTry) {
    HeldCapture held;
    held.release();
    ClickCapture capture(held.function());
    capture.submit(0, HeldCapture::unanswered_x, 0);
    capture.submit(1, HeldCapture::unanswered_x, 0, true);
    capture.submit(2, 5, 0);
    const auto captured = capture.finish(10s);
    EXPECT_FALSE(captured.contains(0));
    ASSERT_TRUE(captured.contains(1));
    EXPECT_EQ(captured.at(1), ClickTarget{});
    ASSERT_TRUE(captured.contains(2));
    EXPECT_TRUE(captured.at(2).element);
}

}  // namespace
}  // namespace pelliquart::automation
