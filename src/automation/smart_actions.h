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

class SmartClicks {
  public:
    // Without a finder (no accessibility bus) the decisions are made and reported all the same, and a click
    // that happens goes to the element's recorded position.
    explicit SmartClicks(ElementFinder finder) : finder_(std::move(finder)) {}

    // Where the click lands, nothing to skip it, or "Playback cancelled".
    std::expected<std::optional<platform::Point>, std::string> place_click(const MacroEvent& event,
                                                                           const ElementInfo& element,
                                                                           PlaybackControl& control);

    // Search threads still running (abandoned ones end at their next call into an application).
    std::size_t running_searches() const { return threads_.running(); }

  private:
    enum class Answer { Found, NotFound, TimedOut, Disconnected, NotStarted, Cancelled };
    Answer search_once(const ElementInfo& element, PlaybackControl& control, platform::Point& found);

    ElementFinder finder_;
    OwnThreads threads_;
};

}  // namespace pelliquart::automation
