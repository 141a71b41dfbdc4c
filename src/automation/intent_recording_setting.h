// The stored on/off switch `intent_recording_enabled`: read and flipped, each on a connection of its own.
// Recording does not look at it.
#pragma once

#include <expected>
#include <string>

#include "store/data_directory.h"

namespace pelliquart::automation {

// No row, or exactly "true": on. Anything else: off.
std::expected<bool, std::string> read_intent_recording(const EnvironmentLookup& environment);

// Writes the opposite of what it reads and answers it.
std::expected<bool, std::string> toggle_intent_recording_setting(const EnvironmentLookup& environment);

}  // namespace pelliquart::automation
