// Smart actions in playback: what a click on a recorded element does. A detected action decides whether the
// click happens at all; a click that happens goes to where the element is now, found by a search on a thread
// of its own, or to the recorded position when the element is not found in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "automation/element_click.h"
#include "model/macro_event.h"
#include "platform/accessibility.h"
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
    std::function<std::optional<FoundElement>(const ElementInfo& query, std::stop_token cancel)>;
// The recorded window as it shows now (its drawn area's origin among what it says); nothing when no window of
// its application and title or kind shows.
using WindowFinder = std::function<std::optional<platform::ScreenWindow>(const WindowInfo& window)>;
// Whether one of this application's own windows is on top at a screen point.
using OwnWindowCheck = std::function<bool(platform::Point point)>;

// The desktop's windows as input needs them before it is posted; a member left empty is not asked.
struct WindowDesk {
    // The window that input at a point goes to (platform::Accessibility::window_taking_point).
    std::function<std::optional<platform::ScreenWindow>(platform::Point point)> window_at;
    // The window that holds the keyboard focus.
    std::function<std::optional<platform::ScreenWindow>()> keyboard_focus;
    // The window the pointer is in once the input posted so far has reached it
    // (platform::Accessibility::window_under_pointer).
    std::function<std::optional<platform::ScreenWindow>()> under_pointer;
    // Asks for a window to be brought forward and focused.
    std::function<bool(const platform::ScreenWindow& window)> raise;
    std::int32_t own_pid = 0;  // this application's process
};

// 500 ms: how long a window that was asked to come forward has to take the point or the keyboard focus.
inline constexpr std::chrono::milliseconds raise_wait{500};
inline constexpr std::chrono::milliseconds raise_poll{20};

// "'Document' not found": what a click that fell back to its recorded position went to. Its texts come from
// the macro and are cut to a readable length.
std::string fallback_reason(const std::optional<std::string>& title);
// "'Document' is covered by Pelliquart's window": why a click was not posted at all.
std::string covered_reason(const std::optional<std::string>& title);
// "'Document' is covered by 'Filter - Viewer'": the same for another application's window that could not be
// got out of the way; its title comes from that application.
std::string covered_by_reason(const std::optional<std::string>& title,
                              const std::optional<std::string>& covering_title);
// "'Document' was covered by 'Filter - Viewer' as it was pressed": a click whose press another window took,
// Pelliquart's own (`ours`) or another application's.
std::string covered_at_press_reason(const std::optional<std::string>& title,
                                    const std::optional<std::string>& covering_title, bool ours);

class SmartClicks {
  public:
    // Without a finder (no accessibility bus) the decisions are made and reported all the same, and a click
    // that happens goes to the element's recorded position. Without `own_window` no place counts as covered.
    // Without a desk, nothing is brought forward and typing goes where the focus is.
    explicit SmartClicks(ElementFinder finder, WindowFinder windows = {}, OwnWindowCheck own_window = {},
                         WindowDesk desk = {})
        : finder_(std::move(finder)),
          windows_(std::move(windows)),
          own_window_(std::move(own_window)),
          desk_(std::move(desk)) {}

    // Where a click lands, nothing to skip it, or "Playback cancelled". A click whose element has no name or
    // was not found goes to the same place inside its window where that window is found, and to its
    // recorded position otherwise. Its element is looked for where it was recorded inside its window, so
    // that of several same-named controls the one clicked is found. Where another window (ours or another
    // application's) is on top at the place in a found window, that window is brought forward first, and
    // the click is answered as Covered when it has not taken the place within raise_wait. A place on one of
    // our own windows is never clicked: answered as Covered, or, for a click whose element and window are not
    // found, as not found.
    std::expected<std::optional<ClickPlace>, std::string> place_click(const MacroEvent& event,
                                                                      PlaybackControl& control);

    // Before a key is posted: where one of our own windows holds the keyboard focus, the window of the
    // playback's last click is brought forward to take it; where that cannot be done, the key is not posted
    // (typing_into_own_window_reason).
    std::expected<std::optional<std::string>, std::string> check_typing(PlaybackControl& control);

    // Right after a click's press was posted: where it went into another window than the one the click was
    // placed in (a window mapped or raised over the place since it was checked) and not into a menu or list
    // of that window's application, why the click did not play ("'Gamma' was covered by 'Viewer' as it was
    // pressed"). Nothing when the press went where it was meant to, or where that cannot be told.
    std::optional<std::string> check_press(const MacroEvent& event, PlaybackControl& control);

    // Search threads still running (abandoned ones end at their next call into an application).
    std::size_t running_searches() const { return threads_.running(); }

  private:
    enum class Answer { Found, NotFound, TimedOut, Disconnected, NotStarted, Cancelled };
    Answer search_once(const ElementInfo& element, PlaybackControl& control,
                       std::optional<FoundElement>& found);

    // `window`: the click's recorded window as found now, if it was.
    std::expected<std::optional<ClickPlace>, std::string> locate(
        const MacroEvent& event, PlaybackControl& control, std::optional<platform::ScreenWindow>& window);

    // The click's recorded window now; nothing when the click has none or it is not found.
    std::optional<platform::ScreenWindow> window_now(const MacroEvent& event);
    // Brings `target` forward until `arrived` holds, within raise_wait; whether it did.
    std::expected<bool, std::string> bring_forward(const platform::ScreenWindow& target,
                                                   const std::function<bool()>& arrived,
                                                   PlaybackControl& control);
    // The window that covers `point` in `target` once `target` was brought forward, or nothing when the
    // point is `target`'s (`whole_application`: any window of its process counts as its).
    std::expected<std::optional<platform::ScreenWindow>, std::string> make_way(
        platform::Point point, const platform::ScreenWindow& target, bool whole_application,
        PlaybackControl& control);
    // The click at the same place inside its window (`origin`, where that window is now), or at its recorded
    // position when the window is not found. `missing`: the element that was searched for in vain, if one
    // was.
    ClickPlace place_in_window(const MacroEvent& event, const std::optional<std::string>& missing,
                               const std::optional<platform::Point>& origin);

    ElementFinder finder_;
    WindowFinder windows_;
    OwnWindowCheck own_window_;
    WindowDesk desk_;
    OwnThreads threads_;
};

}  // namespace pelliquart::automation
