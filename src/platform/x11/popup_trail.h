// The menus and lists that popped up lately, as the X server's notifications of the root's children tell
// them. The capture looks at a press a moment after it happened, and a quick click (a press and release sent
// together) may have closed its menu by then: a pop-up that held the point until just before still counts.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {

class PopupTrail {
  public:
    using Clock = std::chrono::steady_clock;
    // How long after it closed a pop-up still counts: far shorter than a hand takes to close a menu and click
    // where it was.
    static constexpr auto grace = std::chrono::milliseconds(250);

    // A pop-up window mapped, or one already known moved or resized.
    void shown(unsigned long window, Rect frame, Clock::time_point now);
    void moved(unsigned long window, Rect frame);
    // Unmapped or destroyed; a window never shown as a pop-up is not one.
    void hidden(unsigned long window, Clock::time_point now);
    // Whether a pop-up holds the point, or held it until less than `grace` before `now`.
    bool held(Point point, Clock::time_point now) const;

  private:
    struct Seen {
        unsigned long window = 0;
        Rect frame;
        std::optional<Clock::time_point> hidden_at;
    };
    void forget_old(Clock::time_point now);

    std::vector<Seen> seen_;
};

}  // namespace pelliquart::platform::x11
