/*
 * Checks that PopupTrail::held answers true for a point inside a pop-up's latest rectangle, both
 * while the pop-up is shown and for less than PopupTrail::grace after it was hidden.
 */
#include "platform/x11/popup_trail.h"

#include <gtest/gtest.h>

namespace pelliquart::platform::x11 {
namespace {

using namespace std::chrono_literals;

TEST(PopupTrail, APopupCountsWhileShownAndABriefMomentAfterItClosed) {
    const PopupTrail::Clock::time_point start{};
    struct Case {
        const char* name;
        Point at;
        std::chrono::milliseconds after_close;  // negative: asked while still shown
        bool held;
    };
    const Case cases[] = {
        {"shown, on it", {150, 150}, -1ms, true},
        {"shown, beside it", {350, 150}, -1ms, false},
        {"closed just before", {150, 150}, 100ms, true},
        {"closed a while before", {150, 150}, PopupTrail::grace, false},
        {"where it moved to", {420, 150}, 100ms, true},
        {"where it was before it moved", {120, 120}, 100ms, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PopupTrail trail;
        trail.shown(7, {100, 100, 200, 100}, start);
        trail.shown(8, {400, 100, 50, 50}, start);
        trail.moved(8, {400, 130, 50, 50});  // a toolkit placing its menu after mapping it
        trail.moved(7, {130, 130, 200, 100});
        // Window 9 is moved and hidden but never shown, so its large rectangle at the origin holds
        // nothing.
        trail.moved(9, {0, 0, 1000, 1000});  // no pop-up
        trail.hidden(9, start);
        const auto now = start + 1s;
        // A negative after_close leaves both pop-ups open, and std::max then asks at `now` itself.
        if (test.after_close >= 0ms) {
            trail.hidden(7, now);
            trail.hidden(8, now);
        }
        EXPECT_EQ(trail.held(test.at, now + std::max(test.after_close, 0ms)), test.held);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
