/*
 * Converts step-group lists between stored JSON text, JSON values and records through the generic
 * reader and writer, both driven by the field declarations of MacroEventGroup. Every read and
 * write handles the whole list, never a single group.
 */
#include "model/step_group.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {

std::expected<std::vector<MacroEventGroup>, ReadError> parse_macro_event_group_json(std::string_view text) {
    return read_from_text<std::vector<MacroEventGroup>>(text);
}

std::string write_macro_event_groups_json(const std::vector<MacroEventGroup>& groups) {
    return write_json_text(groups);
}

std::expected<std::vector<MacroEventGroup>, ReadError> macro_event_group_from_value(const Json& value) {
    return read_from_value<std::vector<MacroEventGroup>>(value);
}

Json macro_event_groups_to_value(const std::vector<MacroEventGroup>& groups) {
    return to_json_value(groups);
}

// Names must match exactly, so "Mouse_Click" yields no value.
std::optional<MacroEventGroupType> match_group_type(std::string_view name) {
    return match_enum_name<MacroEventGroupType>(name);
}

}  // namespace pelliquart
