// The engine's status as commands report it: the state, its names, the snapshot and its JSON object. Knows
// nothing of how the state changes; that is the manager's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart::automation {

enum class AutomationStatus { Initializing, Ready, Recording, PlayingBack, PermissionDenied, Error };

// "playing_back": the name in JSON.
std::string_view automation_status_json_name(AutomationStatus status);
// "PlayingBack": the name in messages.
std::string_view fmt_automation_status(AutomationStatus status);

struct AutomationStatusSnapshot {
    AutomationStatus state = AutomationStatus::Initializing;
    bool recording = false;
    bool playback = false;
    bool accessibility_enabled = false;
    bool ready = false;
    std::optional<std::string> last_error;
    std::uint64_t recorded_event_count = 0;
    friend bool operator==(const AutomationStatusSnapshot&, const AutomationStatusSnapshot&) = default;
};

// The status object: every key, always, in the record's order.
std::string serialize_automation_status(const AutomationStatusSnapshot& snapshot);

}  // namespace pelliquart::automation
