/*
 * Maps each AutomationStatus to its JSON name and its message name through one table indexed by
 * the enumerator's value. It also writes a snapshot as a JSON object whose keys follow the
 * snapshot's member order.
 */
#include "automation/automation_status.h"

#include <array>

#include "model/json_writer.h"

namespace pelliquart::automation {
namespace {

struct StatusNames {
    std::string_view json;
    std::string_view message;
};

// Rows follow the enum's declaration order because the enumerator's value is the row index:
// Recording, value 2, reads row 2, {"recording","Recording"}. A new enumerator needs a row at the
// same place.
constexpr std::array<StatusNames, 6> status_names{{
    {"initializing", "Initializing"},
    {"ready", "Ready"},
    {"recording", "Recording"},
    {"playing_back", "PlayingBack"},
    {"permission_denied", "PermissionDenied"},
    {"error", "Error"},
}};

}  // namespace

std::string_view automation_status_json_name(AutomationStatus status) {
    // The status must be one of the six enumerators, since its value indexes the array directly.
    return status_names[static_cast<std::size_t>(status)].json;
}

std::string_view fmt_automation_status(AutomationStatus status) {
    return status_names[static_cast<std::size_t>(status)].message;
}

std::string serialize_automation_status(const AutomationStatusSnapshot& snapshot) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.plain_key("state");
    writer.string(automation_status_json_name(snapshot.state));
    writer.plain_key("recording");
    writer.boolean(snapshot.recording);
    writer.plain_key("playback");
    writer.boolean(snapshot.playback);
    writer.plain_key("accessibility_enabled");
    writer.boolean(snapshot.accessibility_enabled);
    writer.plain_key("ready");
    writer.boolean(snapshot.ready);
    writer.plain_key("last_error");
    // A missing last_error is written as null, so the key is present in every object.
    if (snapshot.last_error) {
        writer.string(*snapshot.last_error);
    } else {
        writer.null();
    }
    writer.plain_key("recorded_event_count");
    writer.number(snapshot.recorded_event_count);
    writer.end_object();
    return out;
}

}  // namespace pelliquart::automation
