// The engine's recording operations: the start makes one recording session (the recorder on its own thread
// and the element capture of its clicks), the stop ends it, groups what it recorded into steps and hands both
// back. The session lives in the manager's session slot between the two.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/automation_result.h"
#include "automation/manager.h"
#include "automation/recording_start_refusal.h"
#include "platform/accessibility.h"

namespace pelliquart::automation {

// 2 s: how long the start waits for the recorder to open its capture; it opens in milliseconds when it can.
inline constexpr std::chrono::milliseconds recorder_start_limit{2000};
// 3 s: how long the stop waits for the elements of clicks made just before it; a click whose capture has not
// run by then is captured at the stop instead.
inline constexpr std::chrono::milliseconds click_capture_finish_limit{3000};
// 3 s: how long the stop then spends, all told, capturing again the clicks whose capture did not run or got
// no answer; a capture under way at the limit ends at its next call, and the clicks left after it keep no
// element. An application that stopped answering would otherwise hold the stop for every click of a long
// recording.
inline constexpr std::chrono::milliseconds click_recapture_limit{3000};

// Ready to Recording with a running recorder, or an error text with the engine left as it was (a state
// refusal, or `refusal`'s reason, asked first) or Ready (any later failure). `stop_key_pressed` is told, on
// the recording thread, when the stop key has ended the capture; the recording itself ends when a stop runs.
// `progress`, when given, is told about once a second, on a thread of the recording's own, how many events
// it holds; never after a stop has begun.
std::expected<AutomationResult, std::string> start_intent_recording(
    Manager& manager, std::shared_ptr<platform::Accessibility> accessibility,
    std::function<void()> stop_key_pressed = {}, std::function<void(std::size_t)> progress = {},
    const RecordingStartRefusal& refusal = {});

// Where a stop comes from: the tray's menu was opened by a click that the recording saw.
enum class StopOrigin { Pages, TrayMenu };

// Ends the running recording and answers it: the events of its steps, the steps and the step count. The slot
// is released before the steps are made; the engine stays Recording until they are, so no second recording
// starts meanwhile. A stop from the tray's menu leaves out the opening of that menu.
std::expected<AutomationResult, std::string> native_stop_recording(Manager& manager,
                                                                   StopOrigin origin = StopOrigin::Pages);

// The tray's menu quits (the user may still keep the application): the recording under way, if any, leaves
// out the click that opened the menu and what came after it, once its capture has taken them in, and goes
// on. Quick: it only asks the recording's thread.
void leave_out_tray_menu_quit(Manager& manager);

// The events that the recording under way took since its event `from`, for keeping it safe from a kill or a
// quit that cannot wait for a stop. `session` tells one recording from the next: the events of another than
// the one asked about are answered from the first. Only the new events are copied while the capture waits.
struct RecordingTail {
    std::uint64_t session = 0;
    // Where the events start: below the `from` asked for when the recording's end was taken back since (the
    // modifiers of the stop key leave it).
    std::size_t from = 0;
    std::vector<MacroEvent> events;
};
std::optional<RecordingTail> recording_events_since(Manager& manager, std::uint64_t session,
                                                    std::size_t from);

// A recording's events, as they were recorded, grouped into steps as a stop groups them: JSON text with the
// stop's "events" and "groupedEvents"; the clicks keep their positions, not their elements.
std::string group_recorded_events_json(std::vector<MacroEvent> events, double drag_threshold);

// Ends a recording under way, if any, without grouping it into steps: the application is quitting. The
// capture stops and its thread is joined; the engine is left Ready.
void end_recording_for_exit(Manager& manager);

}  // namespace pelliquart::automation
