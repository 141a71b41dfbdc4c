// A recording's readable steps over the one list of events it recorded, and the texts a recording hands over:
// the events in step order and the steps, each with its own events, as the pages and the store read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/macro_event.h"
#include "model/step_group.h"
#include "model/written_json.h"

namespace pelliquart::automation {

// A step names its events by their positions in the recorded list instead of holding copies of them: a long
// recording's steps then take a small fraction of the memory of its events. Its id is its position in the
// list of steps, written as "grp-<position>".
struct GroupedStep {
    MacroEventGroupType type = MacroEventGroupType::Other;
    std::string summary;
    double start_time = 0.0;
    double end_time = 0.0;
    std::uint32_t first = 0;  // its events' positions are order[first, first + count)
    std::uint32_t count = 0;
    WrittenJson metadata;  // step details, as written; absent when none
};

struct GroupedEvents {
    std::vector<MacroEvent> events;    // as recorded; a click carries the element found under it
    std::vector<std::uint32_t> order;  // positions in `events`, step by step; events in no step are left out
    std::vector<GroupedStep> steps;

    std::span<const std::uint32_t> positions(const GroupedStep& step) const {
        return std::span(order).subspan(step.first, step.count);
    }
};

// The events of all steps in step order, as a JSON list.
std::string write_step_ordered_events_json(const GroupedEvents& grouped);

// The steps as a JSON list of step groups, each with its events, its `eventIndices` numbered as positions in
// the list that write_step_ordered_events_json writes (the pages trim and replay that list by them).
std::string write_grouped_steps_json(const GroupedEvents& grouped);

}  // namespace pelliquart::automation
