// How the tray stops a recording. The automation engine plugs its own stop in here (it stops its active
// session); a build without the recorder has no session that could be active, and its stop answers so.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace pelliquart::tray {

// Answers the stopped recording's result written as its JSON object, or the failure text.
using StopRecording = std::function<std::expected<std::string, std::string>()>;

// The stop of a build that has no recorder: "No active recording session".
std::expected<std::string, std::string> stop_without_recorder();

}  // namespace pelliquart::tray
