// Tells a recording's drags from its clicks by the desktop's own rule: a press becomes a drag only once its
// path leaves the drag threshold around the point where it was pressed. Grouping and playback both read a
// recording through this, so that a step that reads as a click plays as one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/macro_event.h"
#include "platform/input_event.h"

namespace pelliquart::automation {

// One byte: a recording has one role per event.
enum class DragRole : std::uint8_t {
    None,
    // A drag: its press, held down along the path, the points of the path, and the release that ends it.
    Press,
    Motion,
    Release,
    // The hand's small movement while it clicked: part of the click, never played.
    ClickMotion,
};

// A left or right button's release.
bool is_release(const MacroEvent& event);

// A left or right press at a recorded position: the start of a click, or of a drag.
bool is_drag_press(const MacroEvent& event);

// The button of a left or right press, release or drag; nothing for any other event.
std::optional<platform::MouseButton> drag_button(const MacroEvent& event);

// The toolkits' test: beyond `threshold` of the press point along either axis.
bool leaves_drag_threshold(platform::Point pressed, platform::Point point, double threshold);

// Each event's role, by position. A press's path is its positioned dragged events of the same button up to
// its release. A press whose release never came stays a click: its path is the click's own movement while it
// stays within the threshold, and plain pointer moves once it leaves it. A press whose release came without
// a position stays a click with its movements played as pointer moves, as do drags stored without
// positions.
std::vector<DragRole> drag_roles(const std::vector<MacroEvent>& events, double threshold);

}  // namespace pelliquart::automation
