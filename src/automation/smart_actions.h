// Smart actions in playback: what a click on a recorded element does. A detected action decides whether the
// click happens at all; a click that happens goes to where the element is now, found by a search on a thread
// of its own, or to the recorded position when the element is not found in time.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "automation/element_click.h"
#include "model/macro_event.h"
#include "platform/input_event.h"
#include "runtime/own_threads.h"

namespace pelliquart::automation {

enum class SmartActionOutcome { Executed, Skipped, Adjusted, Error };

// "executed", "skipped", "adjusted", "error".
std::string_view smart_action_outcome_name(SmartActionOutcome outcome);
// Executed, Skipped, Adjusted, Error.
std::string_view fmt_smart_action_outcome(SmartActionOutcome outcome);

struct SmartDecision {
    bool execute = true;
    SmartActionOutcome outcome = SmartActionOutcome::Executed;
    std::string reason;
    friend bool operator==(const SmartDecision&, const SmartDecision&) = default;
};

SmartDecision undetermined_state_decision();
// By the detected action's text alone.
SmartDecision decide_smart_action(std::string_view action);

inline constexpr int search_attempts = 3;
// 2 s: how long one attempt waits for its search's answer.
inline constexpr std::chrono::seconds search_answer_wait{2};
inline constexpr std::chrono::milliseconds pause_between_attempts{500};

// Searches for a recorded element; ends early once `cancel` is requested.
using ElementFinder =
    std::function<std::optional<platform::Point>(const ElementInfo& query, std::stop_token cancel)>;
// Where a recorded window's drawn area begins now; nothing when no window of its application and title
// shows.
using WindowFinder = std::function<std::optional<platform::Point>(const WindowInfo& window)>;
// Whether one of this application's own windows is on top at a screen point.
using OwnWindowCheck = std::function<bool(platform::Point point)>;

// "'Document' not found": what a click that fell back to its recorded position went to. Its texts come from
// the macro and are cut to a readable length.
std::string fallback_reason(const std::optional<std::string>& title);
// "'Document' is covered by Pelliquart's window": why a click was not posted at all.
std::string covered_reason(const std::optional<std::string>& title);

class SmartClicks {
  public:
    // Without a finder (no accessibility bus) the decisions are made and reported all the same, and a click
    // that happens goes to the element's recorded position. Without `own_window` no place counts as covered.
    explicit SmartClicks(ElementFinder finder, WindowFinder windows = {}, OwnWindowCheck own_window = {})
        : finder_(std::move(finder)), windows_(std::move(windows)), own_window_(std::move(own_window)) {}

    // Where a click lands, nothing to skip it, or "Playback cancelled". A click whose element has no name or
    // was not found goes to the same place inside its window where that window is found, and to its
    // recorded position otherwise. Its element is looked for where it was recorded inside its window, so
    // that of several same-named controls the one clicked is found. A place on one of our own windows is
    // answered as Covered: the click would go into this application instead of the recorded one.
    std::expected<std::optional<ClickPlace>, std::string> place_click(const MacroEvent& event,
                                                                      PlaybackControl& control);

    // Search threads still running (abandoned ones end at their next call into an application).
    std::size_t running_searches() const { return threads_.running(); }

  private:
    enum class Answer { Found, NotFound, TimedOut, Disconnected, NotStarted, Cancelled };
    Answer search_once(const ElementInfo& element, PlaybackControl& control, platform::Point& found);

    std::expected<std::optional<ClickPlace>, std::string> locate(const MacroEvent& event,
                                                                 PlaybackControl& control);

    // Where the click's recorded window begins now; nothing when the click has none or it is not found.
    std::optional<platform::Point> window_origin(const MacroEvent& event);
    // The click at the same place inside its window (`origin`, where that window is now), or at its recorded
    // position when the window is not found. `missing`: the element that was searched for in vain, if one
    // was.
    ClickPlace place_in_window(const MacroEvent& event, const std::optional<std::string>& missing,
                               const std::optional<platform::Point>& origin);

    ElementFinder finder_;
    WindowFinder windows_;
    OwnWindowCheck own_window_;
    OwnThreads threads_;
};

}  // namespace pelliquart::automation
