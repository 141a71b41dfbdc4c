// The automation engine's page commands (status and start-up, playback and the pointer, the input permission,
// the intent-recording switch) and the set-up step that builds the manager.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "automation/automation_result.h"
#include "commands/app.h"
#include "commands/command_registry.h"
#include "platform/platform.h"

namespace pelliquart::automation {

// Told to every window about a playback that a page asked for (the editor's Test): once its first event's
// turn has begun, and once it has ended, whichever way, with {"played","total","cancelled"}: a stopped Test's
// answer is the bare cancel text, so what played before the stop comes only from here. A playback refused
// before its first event tells neither.
inline constexpr std::string_view playback_started_event = "playback_started";
inline constexpr std::string_view playback_finished_event = "playback_finished";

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
