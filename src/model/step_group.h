// Step groups: the readable steps of a macro, each over a run of its recorded events, as the grouping makes
// them and the pages edit them. Stored as JSON text, exchanged with pages as JSON values.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/macro_event.h"
#include "model/read_error.h"
#include "model/record_fields.h"
#include "model/written_json.h"

namespace pelliquart {

// The last three are steps the macro editor adds (loops and pixel waits); a list holding them must still
// save.
enum class MacroEventGroupType {
    KeystrokeSequence,
    KeyPress,
    MouseClick,
    MouseMove,
    Scroll,
    Wait,
    Other,
    LoopStart,
    LoopEnd,
    PixelWait,
};

template <>
struct EnumTraits<MacroEventGroupType> {
    static constexpr std::array<std::string_view, 10> names = {
        "keystroke_sequence", "key_press", "mouse_click", "mouse_move", "scroll", "wait", "other",
        "loop_start",         "loop_end",  "pixel_wait"};
};

struct MacroEventGroup {
    std::string id;
    MacroEventGroupType type = MacroEventGroupType::Other;
    std::string summary;
    double start_time = 0.0;
    double end_time = 0.0;
    std::vector<MacroEvent> events;
    std::vector<std::uint64_t> event_indices;  // positions in the macro's raw event list, as grouped
    WrittenJson metadata;                      // step details, as written; absent when none

    bool operator==(const MacroEventGroup&) const = default;
};

template <>
struct RecordTraits<MacroEventGroup> {
    static constexpr std::string_view expected = "struct MacroEventGroup";
    static constexpr std::string_view arity = "struct MacroEventGroup with 8 elements";
    static constexpr bool array_form = true;
    static constexpr auto fields = std::make_tuple(
        required("id", &MacroEventGroup::id), required("type", &MacroEventGroup::type),
        required("summary", &MacroEventGroup::summary), required("startTime", &MacroEventGroup::start_time),
        required("endTime", &MacroEventGroup::end_time), required("events", &MacroEventGroup::events),
        required("eventIndices", &MacroEventGroup::event_indices),
        optional_left_out("metadata", &MacroEventGroup::metadata));
};

std::expected<std::vector<MacroEventGroup>, ReadError> parse_macro_event_group_json(std::string_view text);
std::string write_macro_event_groups_json(const std::vector<MacroEventGroup>& groups);
std::expected<std::vector<MacroEventGroup>, ReadError> macro_event_group_from_value(const Json& value);
Json macro_event_groups_to_value(const std::vector<MacroEventGroup>& groups);
std::optional<MacroEventGroupType> match_group_type(std::string_view name);

}  // namespace pelliquart
