// The recording's page commands ("start_recording", "stop_recording"), the stop that the tray's "Stop
// Recording" item runs, what a recording leaves out when the tray's menu quits, and the smart-click step
// that playback uses.
#pragma once

#include <memory>
#include <string_view>

#include "automation/element_click.h"
#include "commands/app.h"
#include "commands/command_registry.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "tray/recording_stop.h"

namespace pelliquart::automation {

// Told to the pages when the stop key has ended a recording's capture; they run the stop.
inline constexpr std::string_view recording_stop_requested_event = "recording_stop_requested";
// Told to the pages about once a second while a recording runs: {"eventCount": <events recorded so far>}.
inline constexpr std::string_view recording_progress_event = "recording-progress";

void register_recording_commands(CommandRegistry& registry);

// The engine's stop for the tray: the recording's result as its JSON object, or the failure text.
tray::StopRecording tray_recording_stop(App& app);
// What the engine does when the tray's menu quits: a recording under way leaves out the menu's opening.
tray::MenuQuits tray_menu_quits(App& app);

struct SmartSteps {
    ElementClickStep click;
    TypingStep typing;
    ScrollStep scroll;
    WindowNaming naming;
};

// Clicks on recorded elements: the smart decision, then where the element is now, its window brought forward
// where another covers it; without accessibility the decision still holds and a click goes to the element's
// recorded position. Typing and scrolls: only into the window they were recorded in, never into this
// application. `own_pid` is this application's process: its
// elements are never searched, no click is posted where one of its windows is on top, and no key while one
// of its windows holds the keyboard focus.
SmartSteps smart_steps(std::shared_ptr<platform::Accessibility> accessibility,
                       std::shared_ptr<platform::Clock> clock, std::int32_t own_pid);

}  // namespace pelliquart::automation
