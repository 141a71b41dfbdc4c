#include "automation/grouped_steps.h"

#include <array>
#include <charconv>

#include "model/json_write.h"
#include "model/json_writer.h"

namespace pelliquart::automation {
namespace {

// The members in the order, and with the absence rules, of a stored step group (model/step_group.h), so
// that a recording's steps read back as step groups byte for byte.
void write_step(JsonWriter& writer, const GroupedEvents& grouped, std::size_t position) {
    const GroupedStep& step = grouped.steps[position];
    writer.begin_object();
    writer.plain_key("id");
    std::array<char, 24> id{'g', 'r', 'p', '-'};
    const auto id_end = std::to_chars(id.data() + 4, id.data() + id.size(), position).ptr;
    writer.string(std::string_view(id.data(), id_end));
    writer.plain_key("type");
    write_value(writer, step.type);
    writer.plain_key("summary");
    writer.string(step.summary);
    writer.plain_key("startTime");
    writer.number(step.start_time);
    writer.plain_key("endTime");
    writer.number(step.end_time);
    writer.plain_key("events");
    writer.begin_array();
    for (const auto index : grouped.positions(step))
        write_value(writer, grouped.events[index]);
    writer.end_array();
    writer.plain_key("eventIndices");
    writer.begin_array();
    // The order lists the steps' events one step after the other, so a step's first is where its events
    // begin in the handed-over list.
    for (std::uint64_t at = 0; at < step.count; ++at)
        writer.number(std::uint64_t{step.first} + at);
    writer.end_array();
    if (step.metadata.has_value()) {
        writer.plain_key("metadata");
        write_value(writer, step.metadata);
    }
    writer.end_object();
}

}  // namespace

std::string write_step_ordered_events_json(const GroupedEvents& grouped) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_array();
    for (const auto index : grouped.order)
        write_value(writer, grouped.events[index]);
    writer.end_array();
    return out;
}

std::string write_grouped_steps_json(const GroupedEvents& grouped) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_array();
    for (std::size_t position = 0; position < grouped.steps.size(); ++position)
        write_step(writer, grouped, position);
    writer.end_array();
    return out;
}

}  // namespace pelliquart::automation
