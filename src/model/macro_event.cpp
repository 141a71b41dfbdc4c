/*
 * Gives macro events, their element information and detected actions named entry points over the
 * generic record reader, writer and Json conversion. Text and Json values both map to and from
 * vectors of MacroEvent. The text writer reserves its buffer once, based on the number of events.
 */
#include "model/macro_event.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {

std::expected<std::vector<MacroEvent>, ReadError> parse_macro_event_json(std::string_view text) {
    return read_from_text<std::vector<MacroEvent>>(text);
}

std::string write_macro_events_json(const std::vector<MacroEvent>& events) {
    std::string out;
    out.reserve(events.size() *
                112);  // a typical event's length: long recordings are not copied as they grow
    JsonWriter writer(out);
    write_value(writer, events);
    return out;
}

std::expected<std::vector<MacroEvent>, ReadError> macro_event_from_value(const Json& value) {
    return read_from_value<std::vector<MacroEvent>>(value);
}

Json macro_events_to_value(const std::vector<MacroEvent>& events) {
    return to_json_value(events);
}

Json element_info_to_value(const ElementInfo& element) {
    return to_json_value(element);
}

Json detected_action_to_value(const DetectedActionType& detected) {
    return to_json_value(detected);
}

// Returns nothing for a name that is not in the ActionCategory names list.
std::optional<ActionCategory> match_action_category(std::string_view name) {
    return match_enum_name<ActionCategory>(name);
}

}  // namespace pelliquart
