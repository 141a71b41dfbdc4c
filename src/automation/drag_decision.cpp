/*
 * Classifies a recording's mouse events for drag playback. drag_roles walks the events once and
 * keeps one open press at a time. Drags of that press's button become Motion for now. At the
 * matching release, the span is settled as a real drag (Press and Release marked), as click wobble
 * (ClickMotion), or as plain events (None). The helpers find the button and test whether a point
 * left the threshold square around the press.
 */
#include "automation/drag_decision.h"

#include <cmath>
#include <cstddef>

namespace pelliquart::automation {
namespace {

using platform::EventType;

bool is_type(const MacroEvent& event, EventType type) {
    // Types are stored as raw uint32 values and compared with the platform enum's value.
    return event.type == static_cast<std::uint32_t>(type);
}

bool is_positioned_drag(const MacroEvent& event) {
    // A drag without both coordinates never becomes Motion and stays None.
    return (is_type(event, EventType::LeftMouseDragged) || is_type(event, EventType::RightMouseDragged)) &&
           event.x && event.y;
}

platform::Point position(const MacroEvent& event) {
    // Every caller in drag_roles passes an event whose x and y were checked, so the zero defaults
    // are not reached from there.
    return {event.x.value_or(0.0), event.y.value_or(0.0)};
}

// The path of a press whose release is not in the list (a Test leaves out the step that holds it): within
// the threshold it was the hand's wobble while clicking, which goes with the click; beyond it, plain moves.
DragRole unreleased_motion(bool moved, bool left_threshold) {
    return moved && !left_threshold ? DragRole::ClickMotion : DragRole::None;
}

}  // namespace

bool is_release(const MacroEvent& event) {
    return is_type(event, EventType::LeftMouseUp) || is_type(event, EventType::RightMouseUp);
}

bool is_drag_press(const MacroEvent& event) {
    // A press without click_type or coordinates opens no span and is passed over like any other
    // event.
    return (is_type(event, EventType::LeftMouseDown) || is_type(event, EventType::RightMouseDown)) &&
           event.click_type && event.x && event.y;
}

std::optional<platform::MouseButton> drag_button(const MacroEvent& event) {
    if (is_type(event, EventType::LeftMouseDown) || is_type(event, EventType::LeftMouseUp) ||
        is_type(event, EventType::LeftMouseDragged))
        return platform::MouseButton::Left;
    if (is_type(event, EventType::RightMouseDown) || is_type(event, EventType::RightMouseUp) ||
        is_type(event, EventType::RightMouseDragged))
        return platform::MouseButton::Right;
    return std::nullopt;
}

bool leaves_drag_threshold(platform::Point pressed, platform::Point point, double threshold) {
    // The square is open at its edge. With a press at (100,100) and threshold 3, (103,100) stays
    // inside and (103.5,100) leaves.
    return std::abs(point.x - pressed.x) > threshold || std::abs(point.y - pressed.y) > threshold;
}

std::vector<DragRole> drag_roles(const std::vector<MacroEvent>& events, double threshold) {
    std::vector<DragRole> roles(events.size(), DragRole::None);
    // Only Motion entries are rewritten, so the press itself and events of the other button keep
    // their roles.
    const auto mark = [&](std::size_t from, std::size_t to, DragRole role) {
        for (std::size_t index = from; index < to; ++index) {
            if (roles[index] == DragRole::Motion) roles[index] = role;
        }
    };
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t open_press = none;
    bool moved = false;
    bool left_threshold = false;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const MacroEvent& event = events[index];
        if (is_drag_press(event)) {
            // A new press before a release settles the previous span as unreleased.
            if (open_press != none) mark(open_press, index, unreleased_motion(moved, left_threshold));
            open_press = index;
            moved = false;
            left_threshold = false;
            continue;
        }
        if (open_press == none) continue;
        const MacroEvent& press = events[open_press];
        // Events of the other button, its releases included, neither move nor close this span.
        if (drag_button(event) != drag_button(press)) continue;
        if (is_positioned_drag(event)) {
            roles[index] = DragRole::Motion;
            moved = true;
            left_threshold =
                left_threshold || leaves_drag_threshold(position(press), position(event), threshold);
            continue;
        }
        if (!is_release(event)) continue;
        // A release with no drags before it, or one lacking coordinates, returns the whole span to
        // None.
        if (!moved || !event.x || !event.y) {
            mark(open_press, index, DragRole::None);
        } else if (left_threshold || leaves_drag_threshold(position(press), position(event), threshold)) {
            roles[open_press] = DragRole::Press;
            roles[index] = DragRole::Release;
        } else {
            // Moved but stayed inside the square, so the drags are the wobble of a click.
            mark(open_press, index, DragRole::ClickMotion);
        }
        open_press = none;
    }
    // A press still open at the end is settled by the same rule as one interrupted by a new press.
    if (open_press != none) mark(open_press, events.size(), unreleased_motion(moved, left_threshold));
    return roles;
}

}  // namespace pelliquart::automation
