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
#include "model/preferences.h"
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

// A click's element is looked for in attempts, one after another until the playback's element find timeout
// (ElementFindSettings) is spent: an element that shows late (in a dialog the click before it opens) is found
// by a later one. 2 s: the longest that one attempt waits for its search's answer.
inline constexpr std::chrono::seconds search_answer_wait{2};
inline constexpr std::chrono::milliseconds pause_between_attempts{500};

// What the user's preferences say about finding a click's element: their element find timeout (the page
// offers 1 to 10 seconds; a file edited by hand is held to a minute) and whether to fall back to coordinates.
ElementFindSettings element_find_settings(const AppPreferences& preferences);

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
    // Whether the accessibility bus tells an item of a menu or list that the process popped up at the point:
    // a window that merely names the process is not its pop-up.
    std::function<bool(std::int32_t pid, platform::Point point)> popup_item_at;
    // The title of a top-level window by its handle (0: of the window at the point).
    std::function<std::optional<std::string>(std::uint64_t window, platform::Point point)> title_of;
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
// "the pop-up menu of 'org.example.Editor' is not open": why a click kept on a pop-up whose item could not be
// read was not posted.
std::string popup_not_open_reason(const std::optional<std::string>& application);
// The window kind a click keeps when it went to a menu or list that popped up whose item could not be read:
// its application's alone, since nothing names the item.
inline constexpr std::string_view popup_window_type = "popup_menu";
// Whether the click was kept that way.
bool kept_on_popup(const MacroEvent& event);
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
// "'Document' was pressed on its window's frame": the press would have gone to the window manager.
std::string pressed_on_frame_reason(const std::optional<std::string>& title);
// "'Document' was covered by 'Viewer' as it was released": the press went in, its release went elsewhere.
std::string released_elsewhere_reason(const std::optional<std::string>& title,
                                      const std::optional<std::string>& covering_title);
// "scroll not played: 'Viewer' is under the pointer".
std::string under_pointer_reason(const std::optional<std::string>& window_title);
// "typing not played: the focus is in 'Viewer'".
std::string focus_elsewhere_reason(const std::optional<std::string>& window_title);
// The keys after a click that did not play, and the scrolls: they would go wherever the pointer or the focus
// happens to be instead of where that click would have put them.
inline constexpr std::string_view scrolling_after_unplayed_click_reason =
    "scroll not played: its click did not play";
// Keys when no window holds the keyboard: they would reach nothing the macro recorded.
inline constexpr std::string_view typing_without_focus_reason =
    "typing not played: no window has the keyboard focus";

// What a click went to, as its user would name it: its element, else its window, else its application.
std::optional<std::string> click_subject(const MacroEvent& event);
// Whether the click was recorded on an item of a menu or list that popped up.
bool recorded_on_popup_item(const MacroEvent& event);

// 2 s: how long the keys of a typing run wait for their window to show (a dialog that the click before them
// opens), as a click's search waits for its element.
inline constexpr std::chrono::seconds typing_window_wait{2};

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

    // Where a click lands, why it is withheld, nothing to skip it, or "Playback cancelled". The one window
    // the click must land in is resolved first, from its window record: a click whose recorded window is not
    // shown is withheld before any search ("'Preferences' is not open"). Its element is then looked for where
    // it was recorded inside that window, for as long as the playback's element find timeout, so that of
    // several same-named controls the one clicked is found, and a control found counts only inside that
    // window (or a pop-up that window's process shows, for a click recorded on a pop-up's item); else the
    // click goes to the same place inside its window, or, where the playback does not fall back to places,
    // is withheld ("'Save' not found"). Where
    // another window (ours, another application's or another of its own application's) is on top at the
    // place, its window is brought forward first, and the click is withheld when it has not taken the place
    // within raise_wait. Withheld too: a place that its window no longer holds, a found element of unknown
    // window under another application's window, a click on an element not found whose recorded place lies
    // in a window of another application, and a place on one of our own windows. Only a click with neither
    // element nor window goes to its recorded position wherever that is.
    std::expected<std::optional<Placement>, std::string> place_click(const MacroEvent& event,
                                                                     PlaybackControl& control);

    // Where a scroll's wheel steps may go: the window under the pointer must be its recorded window found
    // again, or, for a scroll recorded without one, the window the last posted click went into; never one of
    // our own windows.
    std::expected<ScrollPlace, std::string> place_scroll(const MacroEvent& event, platform::Point pointer,
                                                         PlaybackControl& control);

    // The title of a window that took an input meant for another.
    std::optional<std::string> window_title(std::uint64_t window, platform::Point point);

    // Before a key is posted: the window that holds the keyboard must be the typing run's recorded window
    // found again (a run recorded without one: a window of the last posted click's application). A run's
    // window not shown yet is waited for, within typing_window_wait. Where one of our own windows holds the
    // keyboard, the typing's window is brought forward to take it. Otherwise, and where no window holds the
    // keyboard, the key is not posted. Only the waits move the playback's schedule.
    std::expected<std::optional<std::string>, std::string> check_typing(const MacroEvent& key,
                                                                        PlaybackControl& control);

    // Search threads still running (abandoned ones end at their next call into an application).
    std::size_t running_searches() const { return threads_.running(); }

  private:
    enum class Answer { Found, NotFound, TimedOut, Disconnected, NotStarted, Cancelled };
    // One search, its answer waited for at most `wait` of the playback's clock.
    Answer search_once(const ElementInfo& element, PlaybackControl& control, platform::Clock::Duration wait,
                       std::optional<FoundElement>& found);
    // `wanted` (`element` as recorded, placed where its window is now) over every attempt within the
    // playback's element find timeout: where it was found, nothing when it was not, or "Playback cancelled".
    // A pause of the playback meanwhile does not count against the timeout.
    std::expected<std::optional<FoundElement>, std::string> search(const ElementInfo& wanted,
                                                                   const ElementInfo& element,
                                                                   PlaybackControl& control);

    // `holder`: the window that the place must be in, where it is known: the click's recorded window as found
    // now, else the found element's. `shown`: the window the search found the element shown in, which the
    // bus tells and no window can claim.
    std::expected<std::optional<Placement>, std::string> locate(const MacroEvent& event,
                                                                PlaybackControl& control,
                                                                std::optional<platform::ScreenWindow>& holder,
                                                                std::optional<platform::ScreenWindow>& shown);
    // Whether `window` is the typing's window: the run's recorded one, or of the last click's application.
    bool types_into(const platform::ScreenWindow& window, PlaybackControl& control);

    // A click kept on a pop-up without its item: at its place only where a pop-up of its application shows.
    Placement place_on_popup(const MacroEvent& event);
    // The click's recorded window now; nothing when the click has none or it is not found.
    std::optional<platform::ScreenWindow> window_now(const MacroEvent& event);
    // Brings `target` forward until `arrived` holds, within raise_wait; whether it did.
    std::expected<bool, std::string> bring_forward(const platform::ScreenWindow& target,
                                                   const std::function<bool()>& arrived,
                                                   PlaybackControl& control);
    // The window that covers `point` in `target` once `target` was brought forward, or nothing when the
    // point is `target`'s (its own pop-ups count as its only with `into_popup`; no other window of its
    // process does).
    std::expected<std::optional<platform::ScreenWindow>, std::string> make_way(
        platform::Point point, const platform::ScreenWindow& target, bool into_popup,
        const std::optional<platform::ScreenWindow>& shown, PlaybackControl& control);
    // Whether `top`, at `point`, is a menu or list that `target`'s process popped up, as the bus tells it:
    // the window the search found the element `shown` in, or one where it shows a menu's item.
    bool own_popup(const platform::ScreenWindow& top, const platform::ScreenWindow& target,
                   platform::Point point, const std::optional<platform::ScreenWindow>& shown = std::nullopt);
    // The click at the same place inside its window (`found`, where that window is now); not posted when the
    // click has a window that is not found; at its recorded position when it has none. `missing`: the
    // element that was searched for in vain, if one was.
    Placement place_in_window(const MacroEvent& event, const std::optional<std::string>& missing,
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
