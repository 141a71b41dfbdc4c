#include "platform/x11/popup_trail.h"

#include <algorithm>

namespace pelliquart::platform::x11 {
namespace {

// Pop-ups are few at a time; a bound keeps a client that maps many from growing the list.
constexpr std::size_t max_seen = 64;

bool holds(const Rect& frame, Point point) {
    return point.x >= frame.x && point.y >= frame.y && point.x < frame.x + frame.width &&
           point.y < frame.y + frame.height;
}

}  // namespace

void PopupTrail::shown(unsigned long window, Rect frame, Clock::time_point now) {
    forget_old(now);
    std::erase_if(seen_, [&](const Seen& seen) { return seen.window == window; });
    if (seen_.size() >= max_seen) seen_.erase(seen_.begin());
    seen_.push_back({window, frame, std::nullopt});
}

void PopupTrail::moved(unsigned long window, Rect frame) {
    for (auto& seen : seen_) {
        if (seen.window == window && !seen.hidden_at) seen.frame = frame;
    }
}

void PopupTrail::hidden(unsigned long window, Clock::time_point now) {
    for (auto& seen : seen_) {
        if (seen.window == window && !seen.hidden_at) seen.hidden_at = now;
    }
    forget_old(now);
}

bool PopupTrail::held(Point point, Clock::time_point now) const {
    return std::any_of(seen_.begin(), seen_.end(), [&](const Seen& seen) {
        return holds(seen.frame, point) && (!seen.hidden_at || now - *seen.hidden_at < grace);
    });
}

void PopupTrail::forget_old(Clock::time_point now) {
    std::erase_if(seen_, [&](const Seen& seen) { return seen.hidden_at && now - *seen.hidden_at >= grace; });
}

}  // namespace pelliquart::platform::x11
