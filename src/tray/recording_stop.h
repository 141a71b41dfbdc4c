// How the tray stops a recording, and what it tells one when its menu quits. The automation engine plugs its
// own in here (it stops its active session); a build without the recorder has no session that could be
// active, and its stop answers so.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace pelliquart::tray {

// Answers the stopped recording's result written as its JSON object, or the failure text.
using StopRecording = std::function<std::expected<std::string, std::string>()>;

// Told when the tray's menu quits, before the quit is asked for: a recording under way leaves out the click
// that opened the menu and what came after it, which are ours and not the user's macro. Quick.
using MenuQuits = std::function<void()>;

// The stop of a build that has no recorder: "No active recording session".
std::expected<std::string, std::string> stop_without_recorder();

}  // namespace pelliquart::tray
