#include "automation/smart_actions.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "automation/element_search.h"
#include "automation/manager.h"
#include "automation/playback.h"
#include "automation/step_text.h"
#include "automation/window_match.h"
#include "log/log.h"
#include "log/log_line.h"
#include "model/debug_text.h"

namespace pelliquart::automation {
namespace {

// One answer from a search thread. The thread owns a share, so an answer after the caller gave up lands here
// and is dropped with it.
struct AnswerSlot {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    bool disconnected = false;
    std::optional<FoundElement> point;
};

// How often a search's wait looks at the cancel request.
constexpr std::chrono::milliseconds cancel_check{10};

// `work`'s answer, its time moved out of the playback's schedule.
template <class Work>
auto outside_schedule(PlaybackControl& control, Work work) {
    std::optional<decltype(work())> answer;
    control.outside_schedule([&] { answer.emplace(work()); });
    return std::move(*answer);
}

// The element's texts come from the recorded macro, that is from any page or file: they enter the log
// escaped.
std::string title_or_unknown(const ElementInfo& element) {
    return element.title ? logging::bounded_log_text(*element.title) : std::string("unknown");
}

}  // namespace

std::string_view smart_action_outcome_name(SmartActionOutcome outcome) {
    switch (outcome) {
        case SmartActionOutcome::Executed:
            return "executed";
        case SmartActionOutcome::Skipped:
            return "skipped";
        case SmartActionOutcome::Adjusted:
            return "adjusted";
        case SmartActionOutcome::Error:
            return "error";
    }
    return "error";
}

std::string_view fmt_smart_action_outcome(SmartActionOutcome outcome) {
    switch (outcome) {
        case SmartActionOutcome::Executed:
            return "Executed";
        case SmartActionOutcome::Skipped:
            return "Skipped";
        case SmartActionOutcome::Adjusted:
            return "Adjusted";
        case SmartActionOutcome::Error:
            return "Error";
    }
    return "Error";
}

SmartDecision undetermined_state_decision() {
    return {true, SmartActionOutcome::Executed, "Could not determine state, executing"};
}

SmartDecision decide_smart_action(std::string_view action) {
    if (action == "close") return {false, SmartActionOutcome::Skipped, "Window not found"};
    if (action == "minimize" || action == "maximize" || action == "fullscreen")
        return undetermined_state_decision();
    if (action == "menu_select") return {true, SmartActionOutcome::Executed, "Selecting menu item"};
    if (action == "select_radio") return {true, SmartActionOutcome::Executed, "Selecting radio button"};
    if (action == "toggle_switch" || action == "toggle_checkbox" || action == "toggle_disclosure") {
        return {true, SmartActionOutcome::Executed, "State unknown, executing"};
    }
    if (action == "dock_app_launch")
        return {true, SmartActionOutcome::Executed, "App not running, launching"};
    return {true, SmartActionOutcome::Executed, "No smart behavior defined"};
}

ElementFindSettings element_find_settings(const AppPreferences& preferences) {
    constexpr std::uint32_t longest_timeout = 60;
    return {std::chrono::seconds(std::min(preferences.element_find_timeout, longest_timeout)),
            preferences.fallback_to_coordinates};
}

SmartClicks::Answer SmartClicks::search_once(const ElementInfo& element, PlaybackControl& control,
                                             platform::Clock::Duration wait,
                                             std::optional<FoundElement>& found) {
    auto slot = std::make_shared<AnswerSlot>();
    auto cancel = std::make_shared<std::stop_source>();
    auto& clock = control.clock();
    const auto deadline = clock.now() + wait;
    auto started = threads_.start([finder = finder_, query = element, slot, token = cancel->get_token()] {
        std::optional<FoundElement> point;
        bool answered = true;
        try {
            point = finder(query, token);
        } catch (...) {
            answered = false;
        }
        {
            std::lock_guard lock(slot->mutex);
            slot->done = true;
            slot->disconnected = !answered;
            slot->point = point;
        }
        slot->arrived.notify_all();
    });
    if (!started) {
        logging::warn(native_target, "Element search could not be started: {}", started.error());
        return Answer::NotStarted;
    }
    std::unique_lock lock(slot->mutex);
    // The wait looks at the playback's cancel request as often as the playback's own waits do, so that a
    // stop (or quitting) is not held up by a slow search. Its time is the playback's clock's.
    while (true) {
        const auto before = clock.now();
        if (slot->arrived.wait_for(lock, cancel_check, [&] { return slot->done; })) break;
        lock.unlock();
        // A clock that stood still while the thread waited keeps time of its own: the wait is made on it.
        const bool own_time = clock.now() == before;
        const auto go_on = [&]() -> std::expected<void, std::string> {
            if (auto cancelled = control.check_cancel(); !cancelled) return cancelled;
            const auto now = clock.now();
            if (!own_time || now >= deadline) return {};
            return control.sleep_unless_cancelled(
                std::min<platform::Clock::Duration>(cancel_check, deadline - now));
        }();
        if (!go_on) {
            cancel->request_stop();
            return Answer::Cancelled;
        }
        if (clock.now() >= deadline) {
            // The caller gives up: the search stops at its next call into an application.
            cancel->request_stop();
            return Answer::TimedOut;
        }
        lock.lock();
    }
    if (slot->disconnected) return Answer::Disconnected;
    if (slot->point) {
        found = slot->point;
        return Answer::Found;
    }
    return Answer::NotFound;
}

namespace {

// A title of the macro's own, shown on the pages as it is, but not at any length.
std::string quoted_title(const std::string& title) {
    constexpr std::size_t shown_length = 60;
    std::string shown = title;
    if (shown.size() > shown_length) {
        std::size_t cut = shown_length;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a character
        shown = shown.substr(0, cut) + "\u2026";
    }
    return "'" + shown + "'";
}

bool named(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// What a click's window is called: its title, else its application.
std::optional<std::string> window_subject(const MacroEvent& event) {
    if (event.window && named(event.window->title)) return event.window->title;
    if (event.window && named(event.window->app_id)) return event.window->app_id;
    return std::nullopt;
}

// A click's element, named as its step names it.
std::optional<std::string> element_subject(const MacroEvent& event) {
    if (event.element && named(event.element->title)) return std::string(shown_title(*event.element->title));
    return std::nullopt;
}

std::string subject_text(const std::optional<std::string>& title) {
    return named(title) ? quoted_title(*title) : std::string("its place");
}

}  // namespace

std::optional<std::string> click_subject(const MacroEvent& event) {
    if (auto element = element_subject(event)) return element;
    return window_subject(event);
}

bool recorded_on_popup_item(const MacroEvent& event) {
    if (!event.element) return false;
    const auto& role = event.element->role;
    if (role == "AXMenuItem") return true;
    if (event.element->detected_type && event.element->detected_type->action == "menu_select") return true;
    // The rows of a list that pops up (a combo box's, a completion's) are rows like any list's: the bus
    // decides at replay whether a pop-up shows them.
    return role == "AXRow" || role == "AXCell";
}

std::string fallback_reason(const std::optional<std::string>& title) {
    if (!named(title)) return "its window not found";
    return quoted_title(std::string(shown_title(*title))) + " not found";
}

std::string not_open_reason(const std::optional<std::string>& window_title) {
    if (!named(window_title)) return "its window is not open";
    return quoted_title(*window_title) + " is not open";
}

std::string popup_not_open_reason(const std::optional<std::string>& application) {
    if (!named(application)) return "its pop-up menu is not open";
    return "the pop-up menu of " + quoted_title(*application) + " is not open";
}

std::string outside_reason(const std::optional<std::string>& title,
                           const std::optional<std::string>& window_title) {
    return subject_text(title) + " lies outside " +
           (named(window_title) ? quoted_title(*window_title) : std::string("its window"));
}

std::string covered_reason(const std::optional<std::string>& title) {
    return subject_text(title) + " is covered by Pelliquart's window";
}

std::string covered_by_reason(const std::optional<std::string>& title,
                              const std::optional<std::string>& covering_title) {
    return subject_text(title) + " is covered by " +
           (named(covering_title) ? quoted_title(*covering_title) : std::string("another window"));
}

namespace {

bool holds(const platform::Rect& area, platform::Point point) {
    return point.x >= area.x && point.y >= area.y && point.x < area.x + area.width &&
           point.y < area.y + area.height;
}

// The same window, by its handle where both have one.
bool same_window(const platform::ScreenWindow& a, const platform::ScreenWindow& b) {
    if (a.id != 0 && b.id != 0) return a.id == b.id;
    return a.pid == b.pid && a.title == b.title;
}

std::string window_name(const platform::ScreenWindow& window) {
    return window.title ? logging::bounded_log_text(*window.title) : std::string("untitled");
}

}  // namespace

bool kept_on_popup(const MacroEvent& event) {
    return !event.element && event.window && event.window->window_type == popup_window_type;
}

Placement SmartClicks::place_on_popup(const MacroEvent& event) {
    const platform::Point recorded{event.x.value_or(0.0), event.y.value_or(0.0)};
    // Nothing else tells where its item is: it plays only where a pop-up of its application shows at the
    // place again, never into what the closed pop-up covered.
    if (desk_.window_at) {
        auto top = desk_.window_at(recorded);
        if (top && top->popup && top->pid && top->pid != desk_.own_pid &&
            of_application(*top, event.window->app_id) && own_popup(*top, *top, recorded)) {
            return ClickPlace{recorded, ClickPlace::Source::Recorded, std::move(top), true};
        }
    }
    auto reason = popup_not_open_reason(event.window->app_id);
    logging::warn(native_target, "Not clicking at ({}, {}): {}", recorded.x, recorded.y,
                  logging::bounded_log_text(reason));
    return Withheld{std::move(reason)};
}

std::optional<platform::ScreenWindow> SmartClicks::window_now(const MacroEvent& event) {
    const WindowInfo* window = event.window ? &*event.window : nullptr;
    if (!window || !(window->app_id || window->title) || !windows_) return std::nullopt;
    return windows_(*window);
}

std::expected<bool, std::string> SmartClicks::bring_forward(const platform::ScreenWindow& target,
                                                            const std::function<bool()>& arrived,
                                                            PlaybackControl& control) {
    if (!desk_.raise) return false;
    // The window manager's turn and the window's own are not in the recording: the wait moves the schedule.
    return outside_schedule(control, [&]() -> std::expected<bool, std::string> {
        if (!desk_.raise(target)) return false;
        const auto until = control.clock().now() + raise_wait;
        while (true) {
            if (arrived()) return true;
            if (control.clock().now() >= until) return false;
            if (auto go_on = control.sleep_unless_cancelled(raise_poll); !go_on)
                return std::unexpected(go_on.error());
        }
    });
}

bool SmartClicks::own_popup(const platform::ScreenWindow& top, const platform::ScreenWindow& target,
                            platform::Point point, const std::optional<platform::ScreenWindow>& shown) {
    if (!top.popup || !top.pid || top.pid != target.pid) return false;
    // The search found the clicked item shown in this very pop-up: the bus has said so already.
    if (shown && shown->popup && same_window(*shown, top)) return true;
    // Any client can name any process in its window: only the bus's word makes it that process's pop-up.
    return !desk_.popup_item_at || desk_.popup_item_at(*top.pid, point);
}

std::expected<std::optional<platform::ScreenWindow>, std::string> SmartClicks::make_way(
    platform::Point point, const platform::ScreenWindow& target, bool into_popup,
    const std::optional<platform::ScreenWindow>& shown, PlaybackControl& control) {
    std::optional<platform::ScreenWindow> top;
    // A menu or list that the target's application popped up over it takes a click recorded on such an
    // item; over any other click it covers the control, as any other window of that application (a second
    // document, a Find dialog, a palette) does.
    const auto takes = [&] {
        top = desk_.window_at(point);
        if (!top) return true;
        if (same_window(*top, target)) return true;
        return into_popup && own_popup(*top, target, point, shown);
    };
    if (takes()) return std::nullopt;
    logging::info(native_target, "Window '{}' is covered at ({}, {}) by '{}': bringing it forward",
                  window_name(target), point.x, point.y, window_name(*top));
    auto arrived = bring_forward(target, takes, control);
    if (!arrived) return std::unexpected(arrived.error());
    if (*arrived) return std::nullopt;
    return top;
}

bool SmartClicks::types_into(const platform::ScreenWindow& window, PlaybackControl& control) {
    if (window.id != 0 && window.id == control.typing_target()) return true;
    bool fits = false;
    if (const auto record = control.typing_window()) {
        platform::ScreenWindow named = window;
        if (window.pid && desk_.application_of) named.application = desk_.application_of(*window.pid);
        fits = match_window({named}, *record) != nullptr;
    } else if (const auto last = control.click_window()) {
        fits = same_window(window, *last) || (window.pid && window.pid == last->pid) ||
               (window.pid && last->pid && desk_.application_of &&
                desk_.application_of(*window.pid) == desk_.application_of(*last->pid));
    } else {
        // Keys before any click of a macro recorded without typing windows: nothing tells where they belong.
        fits = true;
    }
    // The answer holds for the rest of the run while the focus stays in that window.
    if (fits) control.set_typing_target(window.id);
    return fits;
}

std::expected<std::optional<std::string>, std::string> SmartClicks::check_typing(const MacroEvent& key,
                                                                                 PlaybackControl& control) {
    if (key.window) {
        control.set_typing_window(*key.window);
    }
    if (!desk_.keyboard_focus) return std::nullopt;
    auto focus = desk_.keyboard_focus();
    if (focus && focus->pid != desk_.own_pid && types_into(*focus, control)) return std::nullopt;
    const auto record = control.typing_window();
    // A run's window not shown yet (a dialog that the click before it opens) is waited for, as a click's
    // element is: the wait moves the schedule.
    if (record && windows_ && !control.typing_waited() && !windows_(*record)) {
        control.set_typing_waited();
        auto waited = outside_schedule(control, [&]() -> std::expected<void, std::string> {
            const auto until = control.clock().now() + typing_window_wait;
            while (control.clock().now() < until) {
                if (auto go_on = control.sleep_unless_cancelled(raise_poll); !go_on) return go_on;
                focus = desk_.keyboard_focus();
                if (focus && focus->pid != desk_.own_pid && types_into(*focus, control)) return {};
                if (windows_(*record)) return {};
            }
            return {};
        });
        if (!waited) return std::unexpected(waited.error());
        focus = desk_.keyboard_focus();
        if (focus && focus->pid != desk_.own_pid && types_into(*focus, control)) return std::nullopt;
    }
    if (focus && focus->pid == desk_.own_pid) {
        // Our window took the keyboard (the user came to it, or a notice of ours showed): the typing's
        // window is brought forward to take it back.
        std::optional<platform::ScreenWindow> wanted;
        if (record && windows_) wanted = windows_(*record);
        if (!wanted) wanted = control.click_window();
        if (wanted) {
            logging::info(native_target,
                          "Pelliquart has the keyboard focus: bringing '{}' forward for the typing",
                          window_name(*wanted));
            auto arrived = bring_forward(
                *wanted,
                [&] {
                    const auto now = desk_.keyboard_focus();
                    return now && same_window(*now, *wanted);
                },
                control);
            if (!arrived) return std::unexpected(arrived.error());
            if (*arrived) {
                control.set_typing_target(wanted->id);
                return std::nullopt;
            }
        }
        logging::warn(native_target, "Key not posted: {}", typing_into_own_window_reason);
        return std::string(typing_into_own_window_reason);
    }
    auto reason = focus ? focus_elsewhere_reason(focus->title) : std::string(typing_without_focus_reason);
    logging::warn(native_target, "Key not posted: {}", logging::bounded_log_text(reason));
    return reason;
}

Placement SmartClicks::place_in_window(const MacroEvent& event, const std::optional<std::string>& missing,
                                       const std::optional<platform::ScreenWindow>& found) {
    const platform::Point recorded =
        event.element ? platform::Point{event.element->original_x, event.element->original_y}
                      : platform::Point{event.x.value_or(0.0), event.y.value_or(0.0)};
    const WindowInfo* window = event.window ? &*event.window : nullptr;
    if (window && found) {
        const platform::Point point{found->origin.x + (recorded.x - window->x),
                                    found->origin.y + (recorded.y - window->y)};
        logging::info(native_target, "Window '{}' found: clicking at ({}, {}), the same place inside it",
                      window->title ? logging::bounded_log_text(*window->title) : std::string("untitled"),
                      point.x, point.y);
        return ClickPlace{point, ClickPlace::Source::Window, found, recorded_on_popup_item(event)};
    }
    if (window && windows_ && (window->app_id || window->title)) {
        // Whatever lies at the recorded place now is not the recorded window: another application's, one of
        // ours, or another window of its own application (the main window under a closed dialog).
        auto reason = not_open_reason(window_subject(event));
        logging::warn(native_target, "Not clicking at ({}, {}): {}", recorded.x, recorded.y,
                      logging::bounded_log_text(reason));
        return Withheld{std::move(reason)};
    }
    // A click of a macro recorded without its window: its recorded position is all there is. Where its
    // element was searched for in vain, what lies there must be of its application (see place_click).
    (void)missing;
    return ClickPlace{recorded, ClickPlace::Source::Recorded};
}

bool SmartClicks::of_application(const platform::ScreenWindow& window,
                                 const std::optional<std::string>& application) {
    if (!application || !desk_.application_of) return true;
    if (!window.pid) return false;
    return desk_.application_of(*window.pid) == application;
}

std::expected<std::optional<Placement>, std::string> SmartClicks::place_click(const MacroEvent& event,
                                                                              PlaybackControl& control) {
    std::optional<platform::ScreenWindow> holder;
    std::optional<platform::ScreenWindow> shown;
    auto placed = locate(event, control, holder, shown);
    control.set_click_window(std::nullopt);
    if (!placed || !*placed || std::holds_alternative<Withheld>(**placed)) return placed;
    ClickPlace& place = std::get<ClickPlace>(**placed);
    const auto withhold = [&](std::string reason) -> std::expected<std::optional<Placement>, std::string> {
        logging::warn(native_target, "Not clicking at ({}, {}): {}", place.point.x, place.point.y,
                      logging::bounded_log_text(reason));
        return std::optional<Placement>{Withheld{std::move(reason)}};
    };
    // The typing after a click follows it into its window; a pop-up closes with the click and keeps none.
    const auto posted = [&](const std::optional<platform::ScreenWindow>& window)
        -> std::expected<std::optional<Placement>, std::string> {
        place.window = window;
        if (window && !window->popup) control.set_click_window(window);
        return placed;
    };
    // Found: the click's window (or, without a record, the element's) holds the place.
    if (holder) {
        // A window that shrank no longer holds the place; an element found outside its window is in another
        // window than the one the click went to, unless in a menu or list that window's application popped
        // up, which may reach past it.
        if (holder->area && !holds(*holder->area, place.point)) {
            const auto top = place.source == ClickPlace::Source::Element && desk_.window_at
                                 ? desk_.window_at(place.point)
                                 : std::nullopt;
            if (!(place.into_popup && top && own_popup(*top, *holder, place.point, shown)))
                return withhold(outside_reason(element_subject(event), holder->title));
        }
        if (desk_.window_at) {
            auto covering = make_way(place.point, *holder, place.into_popup, shown, control);
            if (!covering) return std::unexpected(covering.error());
            if (*covering) {
                const auto& top = **covering;
                return withhold(top.pid == desk_.own_pid
                                    ? covered_reason(click_subject(event))
                                    : covered_by_reason(click_subject(event), top.title));
            }
            return posted(holder);
        }
    }
    std::optional<platform::ScreenWindow> top;
    if (desk_.window_at) top = desk_.window_at(place.point);
    const std::optional<std::string> application =
        event.element ? event.element->app_bundle_id : std::optional<std::string>{};
    if (desk_.window_at && event.element && finder_) {
        // Neither the element's window nor the click's is known: what lies at the place must at least be of
        // the element's application, or the click would go into a window that the macro did not record.
        const bool ours = top && top->pid == desk_.own_pid;
        if (place.source == ClickPlace::Source::Element) {
            if (ours) return withhold(covered_reason(click_subject(event)));
            if (top && !of_application(*top, application))
                return withhold(covered_by_reason(click_subject(event), top->title));
        } else if (!top || ours || !of_application(*top, application)) {
            if (is_searchable(*event.element)) return withhold(fallback_reason(event.element->title));
            if (ours) return withhold(covered_reason(click_subject(event)));
            return withhold(covered_by_reason(click_subject(event), top ? top->title : std::nullopt));
        }
    }
    if (own_window_ && own_window_(place.point)) {
        if (event.element && finder_ && place.source == ClickPlace::Source::Recorded &&
            is_searchable(*event.element))
            return withhold(fallback_reason(event.element->title));
        return withhold(covered_reason(click_subject(event)));
    }
    // The window that lies there takes the press, where the click has a window to be held to at all.
    if (holder) return posted(holder);
    return posted(event.element || event.window ? top : std::nullopt);
}

std::expected<std::optional<Placement>, std::string> SmartClicks::locate(
    const MacroEvent& event, PlaybackControl& control, std::optional<platform::ScreenWindow>& holder,
    std::optional<platform::ScreenWindow>& shown) {
    // The one window the click must land in comes first: a click whose window is not open plays nowhere,
    // whatever its element's name finds elsewhere, and costs no search.
    if (kept_on_popup(event)) return std::optional<Placement>{place_on_popup(event)};
    const bool has_record = event.window && (event.window->app_id || event.window->title) && windows_;
    holder = window_now(event);
    if (!event.element) return std::optional<Placement>{place_in_window(event, std::nullopt, holder)};
    const ElementInfo& element = *event.element;
    if (element.detected_type) {
        const auto& detected = *element.detected_type;
        const auto category = category_display_name(detected.category);
        logging::info(native_target, "Smart action detected: {} ({})", category,
                      logging::bounded_log_text(detected.action));
        const auto decision = decide_smart_action(detected.action);
        logging::info(native_target, "Smart behavior decision: execute={}, action={}, reason={}",
                      decision.execute, fmt_smart_action_outcome(decision.outcome), decision.reason);
        control.report_smart_action({detected.action, std::string(category),
                                     std::string(smart_action_outcome_name(decision.outcome)),
                                     decision.reason, element.title});
        if (!decision.execute) {
            logging::info(native_target, "Skipping action: {}", decision.reason);
            return std::optional<Placement>{};
        }
    }
    if (has_record && !holder) return std::optional<Placement>{place_in_window(event, std::nullopt, holder)};
    logging::info(native_target, "Contextual click: searching for element role={} title={}",
                  debug_optional(element.role), debug_optional(element.title));
    const platform::Point recorded{element.original_x, element.original_y};
    const bool into_popup = recorded_on_popup_item(event);
    if (!finder_) {
        logging::info(native_target,
                      "No element search without accessibility, clicking the recorded position ({}, {})",
                      recorded.x, recorded.y);
        return std::optional<Placement>{ClickPlace{recorded, ClickPlace::Source::Recorded}};
    }
    if (!is_searchable(element)) {
        // Without a title any element of the role would match, and a window's centre is not where the click
        // went inside it: its place in its window is the better guess.
        logging::info(native_target,
                      "Element has no title to search for, or is a window, recorded at ({}, {})", recorded.x,
                      recorded.y);
        return std::optional<Placement>{place_in_window(event, std::nullopt, holder)};
    }
    // Where the element was clicked, inside its window wherever that is now: of several same-named
    // controls, the search finds the one there. An element recorded without its application is looked for
    // in its window's application alone.
    ElementInfo wanted = element;
    if (holder) {
        wanted.original_x += holder->origin.x - event.window->x;
        wanted.original_y += holder->origin.y - event.window->y;
    }
    if (!wanted.app_bundle_id && event.window && event.window->app_id)
        wanted.app_bundle_id = event.window->app_id;
    // Looking for the element is what the recorded gap did not hold: its time moves the schedule.
    auto searched = outside_schedule(control, [&] { return search(wanted, element, control); });
    if (!searched) return std::unexpected(searched.error());
    if (const auto& found = *searched) {
        const auto in_window = [&] {
            if (!holder || !found->window) return true;
            if (same_window(*found->window, *holder)) return true;
            return into_popup && found->window->popup && found->window->pid == holder->pid;
        };
        if (in_window()) {
            shown = found->window;
            // Without a window record, the window that holds the control, where the search tells it, is
            // the one that must take its click.
            if (!holder) holder = found->window;
            return std::optional<Placement>{
                ClickPlace{found->point, ClickPlace::Source::Element, std::nullopt, into_popup}};
        }
        // A control of the same name in another window (the main window's twin of a closed dialog's
        // button) is not the one clicked.
        logging::warn(native_target, "Element '{}' found in '{}', not in the click's window '{}'",
                      title_or_unknown(element), window_name(*found->window), window_name(*holder));
    }
    if (!control.element_find().fall_back_to_place) {
        // The user asked for clicks on their elements or none: the place the element had is not a guess
        // to act on.
        auto reason = fallback_reason(element.title);
        logging::warn(native_target, "Not clicking at ({}, {}): {}, and clicks do not fall back to places",
                      recorded.x, recorded.y, logging::bounded_log_text(reason));
        return std::optional<Placement>{Withheld{std::move(reason)}};
    }
    auto place = place_in_window(event, element.title, holder);
    if (auto* at = std::get_if<ClickPlace>(&place); at && at->source == ClickPlace::Source::Recorded) {
        logging::warn(native_target, "Element '{}' not found, falling back to ({}, {})",
                      title_or_unknown(element), at->point.x, at->point.y);
    }
    return std::optional<Placement>{std::move(place)};
}

std::expected<std::optional<FoundElement>, std::string> SmartClicks::search(const ElementInfo& wanted,
                                                                            const ElementInfo& element,
                                                                            PlaybackControl& control) {
    const auto timeout = control.element_find().timeout;
    auto& clock = control.clock();
    // What is left of the timeout: only the attempts and the pauses between them spend it.
    platform::Clock::Duration left = timeout;
    int attempts = 0;
    while (left > platform::Clock::Duration::zero()) {
        if (auto go_on = control.check_cancel(); !go_on) return std::unexpected(go_on.error());
        if (auto go_on = control.wait_while_paused(); !go_on) return std::unexpected(go_on.error());
        std::optional<FoundElement> found;
        const auto wait = std::min<platform::Clock::Duration>(search_answer_wait, left);
        const auto began = clock.now();
        const auto answer = search_once(wanted, control, wait, found);
        left -= clock.now() - began;
        ++attempts;
        switch (answer) {
            case Answer::Found:
                logging::info(native_target, "Found element '{}' at ({}, {})", title_or_unknown(element),
                              found->point.x, found->point.y);
                return found;
            case Answer::TimedOut:
                logging::warn(native_target, "Element search timed out after {}s for role={} title={}",
                              std::chrono::duration<double>(wait).count(), debug_optional(element.role),
                              debug_optional(element.title));
                break;
            case Answer::Disconnected:
                logging::warn(native_target, "Element search thread disconnected unexpectedly");
                break;
            case Answer::Cancelled:
                return std::unexpected(playback_cancelled_error());
            case Answer::NotFound:
            case Answer::NotStarted:
                break;
        }
        if (left <= platform::Clock::Duration::zero()) break;
        const auto pause = std::min<platform::Clock::Duration>(pause_between_attempts, left);
        const auto paused_at = clock.now();
        if (auto go_on = control.sleep_unless_cancelled(pause); !go_on) return std::unexpected(go_on.error());
        left -= clock.now() - paused_at;
    }
    logging::info(native_target, "Element '{}' not found in {} attempts within the find timeout of {}s",
                  title_or_unknown(element), attempts, timeout.count());
    return std::nullopt;
}

std::string covered_at_press_reason(const std::optional<std::string>& title,
                                    const std::optional<std::string>& covering_title, bool ours) {
    std::string covering = "another window";
    if (ours) {
        covering = "Pelliquart's window";
    } else if (named(covering_title)) {
        covering = quoted_title(*covering_title);
    }
    return (named(title) ? quoted_title(*title) : std::string("its place")) + " was covered by " + covering +
           " as it was pressed";
}

std::string pressed_on_frame_reason(const std::optional<std::string>& title) {
    return (named(title) ? quoted_title(*title) : std::string("its place")) +
           " was pressed on its window's frame";
}

std::string released_elsewhere_reason(const std::optional<std::string>& title,
                                      const std::optional<std::string>& covering_title) {
    return (named(title) ? quoted_title(*title) : std::string("its place")) + " was covered by " +
           (named(covering_title) ? quoted_title(*covering_title) : std::string("another window")) +
           " as it was released";
}

std::string under_pointer_reason(const std::optional<std::string>& window_title) {
    return std::string(scrolling_not_played) +
           (named(window_title) ? quoted_title(*window_title) : std::string("another window")) +
           " is under the pointer";
}

std::string focus_elsewhere_reason(const std::optional<std::string>& window_title) {
    return std::string(typing_not_played) + "the focus is in " +
           (named(window_title) ? quoted_title(*window_title) : std::string("another window"));
}

std::optional<std::string> SmartClicks::window_title(std::uint64_t window, platform::Point point) {
    if (!desk_.title_of) return std::nullopt;
    return desk_.title_of(window, point);
}

std::expected<ScrollPlace, std::string> SmartClicks::place_scroll(const MacroEvent& event,
                                                                  platform::Point pointer,
                                                                  PlaybackControl& control) {
    std::optional<platform::ScreenWindow> target;
    if (event.window && (event.window->app_id || event.window->title) && windows_) {
        target = windows_(*event.window);
        if (!target) {
            auto reason = std::string(scrolling_not_played) + not_open_reason(window_subject(event));
            logging::warn(native_target, "Not scrolling: {}", logging::bounded_log_text(reason));
            return Withheld{std::move(reason)};
        }
    } else {
        target = control.click_window();
    }
    if (!desk_.window_at) return target;
    // Asked here to name what is there; the post itself checks again at its instant.
    const auto top = desk_.window_at(pointer);
    if (top && top->pid == desk_.own_pid) return Withheld{under_pointer_reason(top->title)};
    if (target && top && !same_window(*top, *target) && !own_popup(*top, *target, pointer)) {
        auto reason = under_pointer_reason(top->title);
        logging::warn(native_target, "Not scrolling at ({}, {}): {}", pointer.x, pointer.y,
                      logging::bounded_log_text(reason));
        return Withheld{std::move(reason)};
    }
    return target;
}

}  // namespace pelliquart::automation
