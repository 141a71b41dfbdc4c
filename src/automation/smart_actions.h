// Smart actions in playback: what a click on a recorded element does. A detected action decides whether the
// click happens at all; a click that happens goes to where the element is now, found by a search on a thread
// of its own, or into its recorded window when the element is not found in time. It never goes into a window
// that the macro did not record: a click that would is not posted, and says why.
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
    // The application of a process (platform::Accessibility::application_id).
    std::function<std::optional<std::string>(std::int32_t pid)> application_of;
    std::int32_t own_pid = 0;  // this application's process
};

// 500 ms: how long a window that was asked to come forward has to take the point or the keyboard focus.
inline constexpr std::chrono::milliseconds raise_wait{500};
inline constexpr std::chrono::milliseconds raise_poll{20};

// "'Save' not found": why a click on an element that was not found was not posted at its recorded
// position. Its texts come from the macro and are cut to a readable length; an element is named as its step
// names it.
std::string fallback_reason(const std::optional<std::string>& title);
// "'Preferences' is not open": why a click whose recorded window is not shown was not posted.
std::string not_open_reason(const std::optional<std::string>& window_title);
// "'Save' lies outside 'Document'": why a click was not posted at a place that its window, found, does not
// hold (the window shrank, or the element found is in another window).
std::string outside_reason(const std::optional<std::string>& title,
                           const std::optional<std::string>& window_title);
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
    // Without a desk, nothing is brought forward, typing goes where the focus is, and what lies at a place is
    // not asked.
    explicit SmartClicks(ElementFinder finder, WindowFinder windows = {}, OwnWindowCheck own_window = {},
                         WindowDesk desk = {})
        : finder_(std::move(finder)),
          windows_(std::move(windows)),
          own_window_(std::move(own_window)),
          desk_(std::move(desk)) {}

    // Where a click lands, nothing to skip it, or "Playback cancelled". A click whose element has no name or
    // was not found goes to the same place inside its window where that window is found. Its element is
    // looked for where it was recorded inside its window, so that of several same-named controls the one
    // clicked is found. The click goes only into its own window: the window that holds the element found
    // (as the search tells it, else the recorded window found now), or the recorded window. Where another
    // window (ours, another application's or another of its own application's, but for its own pop-ups) is
    // on top at the place, its window is brought forward first, and the click is answered as Covered when
    // it has not taken the place within raise_wait. Answered as Covered too, so never posted: a click whose
    // recorded window is not shown, a place that its window no longer holds, a found element of unknown
    // window under another application's window, a click on an element not found whose recorded place lies
    // in a window of another application, and a place on one of our own windows. Only a click with neither
    // element nor window is posted at its recorded position wherever that is.
    std::expected<std::optional<ClickPlace>, std::string> place_click(const MacroEvent& event,
                                                                      PlaybackControl& control);

    // Before a key is posted: where one of our own windows holds the keyboard focus, the window of the
    // playback's last click is brought forward to take it; where that cannot be done, the key is not posted
    // (typing_into_own_window_reason). Only the wait for that window moves the playback's schedule.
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
    // `wanted` (`element` as recorded, placed where its window is now) over every attempt: where it was
    // found, nothing when it was not, or "Playback cancelled".
    std::expected<std::optional<FoundElement>, std::string> search(const ElementInfo& wanted,
                                                                   const ElementInfo& element,
                                                                   PlaybackControl& control);

    // `holder`: the window that the place must be in, where it is known: the found element's, else the
    // click's recorded window as found now.
    std::expected<std::optional<ClickPlace>, std::string> locate(
        const MacroEvent& event, PlaybackControl& control, std::optional<platform::ScreenWindow>& holder);

    // The click's recorded window now; nothing when the click has none or it is not found.
    std::optional<platform::ScreenWindow> window_now(const MacroEvent& event);
    // Brings `target` forward until `arrived` holds, within raise_wait; whether it did.
    std::expected<bool, std::string> bring_forward(const platform::ScreenWindow& target,
                                                   const std::function<bool()>& arrived,
                                                   PlaybackControl& control);
    // The window that covers `point` in `target` once `target` was brought forward, or nothing when the
    // point is `target`'s (its own pop-ups count as its; no other window of its process does).
    std::expected<std::optional<platform::ScreenWindow>, std::string> make_way(
        platform::Point point, const platform::ScreenWindow& target, PlaybackControl& control);
    // The click at the same place inside its window (`found`, where that window is now); not posted when the
    // click has a window that is not found; at its recorded position when it has none. `missing`: the
    // element that was searched for in vain, if one was.
    ClickPlace place_in_window(const MacroEvent& event, const std::optional<std::string>& missing,
                               const std::optional<platform::ScreenWindow>& found);
    // Whether `window` is of the application `application`; true when that is not known.
    bool of_application(const platform::ScreenWindow& window, const std::optional<std::string>& application);

    ElementFinder finder_;
    WindowFinder windows_;
    OwnWindowCheck own_window_;
    WindowDesk desk_;
    OwnThreads threads_;
};

}  // namespace pelliquart::automation
