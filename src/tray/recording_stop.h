// How the tray stops a recording. The automation engine plugs its own stop in here (it takes the automation
// manager from the managed state and stops the active session); a build without the recorder has no session
// that could be active, and its stop answers so.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/app.h"

namespace pelliquart::tray {

// Answers the stopped recording's result written as its JSON object, or the failure text.
using StopRecording = std::function<std::expected<std::string, std::string>(App& app)>;

// The stop of a build that has no recorder: "No active recording session".
std::expected<std::string, std::string> stop_without_recorder(App& app);

}  // namespace pelliquart::tray
