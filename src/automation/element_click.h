// The seam between playback and the smart-action step: what a click on a recorded accessibility element
// reports, and what playback offers that step while it decides where (and whether) the click lands.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "model/macro_event.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/input_event.h"

namespace pelliquart::automation {

// One smart decision, as the smart-action callback receives it.
struct SmartActionEvent {
    std::string action_type;
    std::string category;
    std::string result;
    std::string reason;
    std::optional<std::string> element_title;
    friend bool operator==(const SmartActionEvent&, const SmartActionEvent&) = default;
};

// How replay looks for a click's recorded element, as the user's preferences say, read as a playback starts.
struct ElementFindSettings {
    // How long the element is looked for, over every attempt; zero: not at all.
    std::chrono::seconds timeout{5};
    // Whether a click whose element was not found goes to the same place inside its window (its recorded
    // position, where the click has no window); otherwise it is not played.
    bool fall_back_to_place = true;
    friend bool operator==(const ElementFindSettings&, const ElementFindSettings&) = default;
};

// What a running playback lends to the step that handles one click.
class PlaybackControl {
  public:
    virtual ~PlaybackControl() = default;
    // "Playback cancelled" once this playback has been asked to stop.
    virtual std::expected<void, std::string> check_cancel() = 0;
    // Waits while the run is paused, looking at the cancel request on every poll.
    virtual std::expected<void, std::string> wait_while_paused() = 0;
    // Hands the decision to the caller's smart-action callback, when it gave one.
    virtual void report_smart_action(const SmartActionEvent& event) = 0;
    // Sleeps `duration`, ending early with "Playback cancelled" once this playback has been asked to stop.
    virtual std::expected<void, std::string> sleep_unless_cancelled(platform::Clock::Duration duration) = 0;
    // The clock the playback sleeps on.
    virtual platform::Clock& clock() = 0;
    // How this playback looks for the elements of its clicks.
    virtual ElementFindSettings element_find() { return {}; }
    // The window that the playback's last posted click went into, kept for the typing that follows it:
    // nothing before the first click, and after a click that was not posted or whose window is not known.
    virtual void set_click_window(std::optional<platform::ScreenWindow> window) { (void)window; }
    virtual std::optional<platform::ScreenWindow> click_window() { return std::nullopt; }
    // The window the current typing run was recorded in, as its first key carries it; nothing in a macro
    // recorded before typing kept its window, and again after each click.
    virtual void set_typing_window(std::optional<WindowInfo> window) { (void)window; }
    virtual std::optional<WindowInfo> typing_window() { return std::nullopt; }
    // The window (its handle) found to take the current typing run's keys: while the keyboard stays there,
    // the run's later keys need no look-up. 0 when none was found yet; cleared with the run's window.
    virtual void set_typing_target(std::uint64_t window) { (void)window; }
    virtual std::uint64_t typing_target() { return 0; }
    // Whether this run's keys already waited for its window in vain: the rest of the run does not wait again.
    virtual void set_typing_waited() {}
    virtual bool typing_waited() { return false; }
    // Runs `work`, which stands in for a wait that the recording could not hold (looking for an element,
    // bringing a window forward): every later due time moves by as long as it took. Whatever else the
    // steps of a click or a key do is made inside the recorded gap: a check asked at every key or click
    // must not add up to a drift.
    virtual void outside_schedule(const std::function<void()>& work) { work(); }
};

// Where a search found a recorded element: the centre of its frame and, where the search could tell, the
// top-level window that holds it, so that what covers the element can be asked of that window.
struct FoundElement {
    FoundElement(platform::Point point, std::optional<platform::ScreenWindow> window = std::nullopt)
        : point(point), window(std::move(window)) {}
    platform::Point point;
    std::optional<platform::ScreenWindow> window;
    friend bool operator==(const FoundElement&, const FoundElement&) = default;
};

// Where a click lands, and how that place was found.
struct ClickPlace {
    enum class Source {
        Element,   // where its element is now
        Window,    // at the same place inside its window, wherever that is now
        Recorded,  // at its recorded position
    };
    platform::Point point;
    Source source = Source::Recorded;
    // The one window that must take the press: the click's recorded window found again, or the window of
    // the control found in it; nothing for a click that carries no window and whose element's window is not
    // known (a macro recorded before windows were kept).
    std::optional<platform::ScreenWindow> window = std::nullopt;
    // The click was recorded on an item of a menu or list that popped up: a pop-up of the window's process at
    // the place takes it as the window would. Over any other click such a pop-up is a cover.
    bool into_popup = false;
    friend bool operator==(const ClickPlace&, const ClickPlace&) = default;
};

// An input that is not posted, and why ("'Preferences' is not open", "'Document' is covered by 'Filter'").
struct Withheld {
    std::string reason;
    friend bool operator==(const Withheld&, const Withheld&) = default;
};

// Where a click goes, or why it does not.
using Placement = std::variant<ClickPlace, Withheld>;

// Where a click lands (its element, its window, or its recorded place when it carries neither) or why it is
// withheld, or none when the step skips the click. Its only error ends the playback (a cancel). Only what it
// runs through PlaybackControl::outside_schedule moves the rest of the macro; looking its window up does not.
using ElementClickStep = std::function<std::expected<std::optional<Placement>, std::string>(
    const MacroEvent& event, PlaybackControl& control)>;

// Where the wheel steps of a scroll may go: into this window only (it must be under the pointer), anywhere
// (nothing: a macro without windows, before its first click), or not at all.
using ScrollPlace = std::variant<std::optional<platform::ScreenWindow>, Withheld>;
using ScrollStep = std::function<std::expected<ScrollPlace, std::string>(
    const MacroEvent& event, platform::Point pointer, PlaybackControl& control)>;

// The title of a window by its system handle, or of the window at a point where the handle names none; for
// saying which window took an input meant for another.
using WindowNaming = std::function<std::optional<std::string>(std::uint64_t window, platform::Point point)>;

// Why a keystroke is not posted ("typing not played: the focus is in 'Viewer'"), or nothing when it may be.
// Asked before each key down is posted; its only error ends the playback (a cancel). It is asked within the
// key's gap: only waiting for the typing's window and bringing a window forward, run through
// PlaybackControl::outside_schedule, move the rest of the macro.
using TypingStep = std::function<std::expected<std::optional<std::string>, std::string>(
    const MacroEvent& key, PlaybackControl& control)>;

// What kind of input did not play, as a result counts it: "1 click, 1 drag, 5 keys and 2 scrolls did not
// play".
enum class InputKind { Click, Drag, Key, Scroll };

// One input that was not posted, and why.
struct NotPlayed {
    InputKind kind = InputKind::Click;
    std::string reason;
    friend bool operator==(const NotPlayed&, const NotPlayed&) = default;
};

// What every reason for a keystroke that was not posted begins with, and what every reason for a scroll that
// was not posted begins with: a playback's summary counts them apart from the clicks.
inline constexpr std::string_view typing_not_played = "typing not played: ";
inline constexpr std::string_view scrolling_not_played = "scroll not played: ";

// The reason a keystroke was not posted: it would have gone into this application.
inline constexpr std::string_view typing_into_own_window_reason =
    "typing not played: Pelliquart had the keyboard focus";
// The reason the keys after a click that did not play are not posted, up to the next click that does: they
// would go wherever the focus happens to be instead of where that click would have put it.
inline constexpr std::string_view typing_after_unplayed_click_reason =
    "typing not played: its click did not play";

}  // namespace pelliquart::automation
