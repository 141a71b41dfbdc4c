// The automation engine's page commands (status and start-up, playback and the pointer, the input permission,
// the intent-recording switch) and the set-up step that builds the manager.
#pragma once

#include <expected>
#include <string>

#include "automation/automation_result.h"
#include "commands/app.h"
#include "commands/command_registry.h"
#include "platform/platform.h"

namespace pelliquart::automation {

void register_automation_commands(CommandRegistry& registry);

// Builds the manager over the platform that start-up registered (none registered: a platform that reports
// why nothing works) and registers it.
void create_automation_manager(App& app);

// The input trust, asked on the main thread and waited for; the answer is logged on a change.
std::expected<bool, std::string> query_accessibility_on_main_thread(App& app, platform::Platform& platform);

// Sends the result's JSON object to every window under `event` ("recording_started", "recording_stopped").
// Callers log a failure and go on.
shell::ShellResult emit_automation_result(App& app, std::string_view event, const AutomationResult& result);

}  // namespace pelliquart::automation
