// Turns the flat list of recorded events into readable steps: typing runs, key presses and shortcuts,
// pointer movement runs, merged scrolling, clicks named after the element under them, and other events. One
// pass; the only work outside is the element lookup of each click.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/grouped_steps.h"
#include "model/macro_event.h"

namespace pelliquart::automation {

inline constexpr std::string_view grouping_target = "pelliquart_lib::automation::event_grouping";

// The element under the click at position `index` of the recorded list, at (x, y); nothing when there is
// none.
using ElementLookup = std::function<std::optional<ElementInfo>(std::size_t index, double x, double y)>;

// Never fails; an empty list gives no steps. The events stay in the list, in their recorded places. A press
// whose path stays within `drag_threshold` (the desktop's, as playback reads it) is a click step.
GroupedEvents group_events(std::vector<MacroEvent> events, double drag_threshold,
                           const ElementLookup& lookup);

// The texts of an array in their order; anything else gives none.
std::vector<std::string> json_string_array(const Json& value);

}  // namespace pelliquart::automation
