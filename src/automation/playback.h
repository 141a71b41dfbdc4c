// Playback of one macro: puts the recorded events in time order, waits for each one's due time and
// synthesises it again. Runs on the caller's thread from start to end, so callers give it a thread of its
// own.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation_result.h"
#include "automation/element_click.h"
#include "automation/manager.h"
#include "model/macro_event.h"
#include "model/not_played_counts.h"
#include "platform/platform.h"

namespace pelliquart::automation {

// Both run on the playing thread, synchronously.
struct PlaybackCallbacks {
    // At the start of each event's turn: its 1-based position in time order and the number of events.
    std::function<void(std::size_t current, std::size_t total)> step;
    // Once per smart decision.
    std::function<void(const SmartActionEvent&)> smart_action;
    // When a click did not play on its element or in its window: it fell back to its recorded position
    // because neither was found, or it was not posted because another window covers its place; and when a
    // key was not posted because one of our own windows held the keyboard focus. The event's place in time
    // order as for `step`, and why ("'Document' not found", "'Document' is covered by Pelliquart's window",
    // typing_into_own_window_reason).
    std::function<void(std::size_t current, std::size_t total, const NotPlayed& not_played)> fallback;
};

// The run's pause switch: playback only reads it; true means paused.
using PauseFlag = std::shared_ptr<const std::atomic<bool>>;

std::expected<AutomationResult, std::string> play_events(Manager& manager, std::vector<MacroEvent> events,
                                                         PauseFlag pause = nullptr,
                                                         PlaybackCallbacks callbacks = {});

// One press and release of the left or right button at `point`. A post that fails is skipped.
void post_mouse_click(platform::EventSource& source, bool right, platform::Point point);

std::string playback_cancelled_error();

NotPlayedCounts count_not_played(const std::vector<NotPlayed>& not_played);

// "1 click, 1 drag, 5 keys and 2 scrolls did not play", the kinds in that order and only those with a count;
// empty when every input played. A playback's result, a run's notification and the pages all word the counts
// so.
std::string not_played_text(const NotPlayedCounts& counts);

// "1 click did not play: 'Document' not found", "1 click and 4 keys did not play: ...": what a playback says
// of the inputs it did not post, each kind counted as what it is, with their reasons in the order they came;
// empty when every one played.
std::string fallback_summary(const std::vector<NotPlayed>& not_played);

// A double in the shortest decimal form that reads back to it, never with an exponent ("-0.5", "3", "NaN").
std::string shortest_decimal(double value);

}  // namespace pelliquart::automation
