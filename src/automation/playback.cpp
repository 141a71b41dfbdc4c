#include "automation/playback.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "automation/drag_decision.h"
#include "automation/replay_gate.h"
#include "automation/smart_actions.h"
#include "log/log.h"
#include "model/json_writer.h"
#include "platform/timer_slack.h"

namespace pelliquart::automation {
namespace {

using platform::Clock;
using namespace std::chrono_literals;

// A macro over an hour long is worth a warning: its user may not expect the wait.
constexpr double long_macro_seconds = 3600.0;
// How often a wait looks at the cancel request and the pause switch: every 1 ms before an event that follows
// its predecessor within 100 ms, every 10 ms otherwise. The due time itself is absolute; these are only the
// points at which a wait may be interrupted.
constexpr Clock::Duration short_gap_check = 1ms;
constexpr Clock::Duration long_gap_check = 10ms;
constexpr double short_gap_seconds = 0.1;
// How often a paused playback looks at the pause switch.
constexpr Clock::Duration pause_poll = 50ms;
// Due times beyond ~31 years are all the same "never in this session"; capping keeps the arithmetic in range.
constexpr double max_offset_seconds = 1e9;
// At real-time priority the playing thread must block now and then, or the kernel's limit on real-time work
// without a blocking call ends it: events that are all due at once (or post nothing) rest this long after
// the platform's longest work without a sleep. They are late already; the rest moves nothing in the schedule.
constexpr Clock::Duration longest_work_without_rest = platform::longest_real_time_work_without_rest;
constexpr Clock::Duration rest_after_long_work = 1ms;

Clock::Duration offset_of(double seconds) {
    if (!(seconds > 0)) return Clock::Duration::zero();
    if (seconds >= max_offset_seconds) seconds = max_offset_seconds;
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

std::int32_t saturate_to_int32(double value) {
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

std::uint64_t modifier_flags(const Json& flags) {
    if (!flags.is_array()) return 0;
    std::uint64_t mask = 0;
    for (const auto& name : flags) {
        if (!name.is_string()) continue;
        const auto& text = name.get_ref<const std::string&>();
        if (text == "fn" || text == "function") mask |= platform::flags::secondary_function;
        if (text == "cmd" || text == "command") mask |= platform::flags::command;
        if (text == "alt" || text == "option") mask |= platform::flags::alternate;
        if (text == "ctrl" || text == "control") mask |= platform::flags::control;
        if (text == "shift") mask |= platform::flags::shift;
    }
    return mask;
}

// Refuses what cannot be scheduled: a negative time, and a time that is not a finite number.
std::expected<void, std::string> check_timestamps(const std::vector<MacroEvent>& events) {
    for (std::size_t index = 0; index < events.size(); ++index) {
        const double time = events[index].time;
        if (time < 0) {
            return std::unexpected(
                fmt::format("Event {} has negative timestamp: {}", index, shortest_decimal(time)));
        }
        if (!std::isfinite(time)) {
            return std::unexpected(
                fmt::format("Event {} has non-finite timestamp: {}", index, shortest_decimal(time)));
        }
    }
    return {};
}

void warn_when_long(const std::vector<MacroEvent>& events) {
    if (events.size() < 2) return;
    const double span = events.back().time - events.front().time;
    if (span <= long_macro_seconds) return;
    logging::warn(native_target, "Macro duration is very long: {:.0f}s ({:.0f} minutes)", span, span / 60.0);
}

// One playback in progress: its schedule, its cancel ticket, the run's pause switch and the callbacks.
class RunningPlayback final : public PlaybackControl {
  public:
    RunningPlayback(Manager& manager, PlaybackTicket ticket, PauseFlag pause, PlaybackCallbacks& callbacks,
                    ElementFindSettings element_find)
        : manager_(manager),
          ticket_(ticket),
          pause_(std::move(pause)),
          callbacks_(callbacks),
          element_find_(element_find),
          start_(manager.clock().now()),
          rested_at_(start_) {}

    std::expected<void, std::string> check_cancel() override {
        if (manager_.playback_cancelled(ticket_)) return std::unexpected(playback_cancelled_error());
        return {};
    }

    // Paused time is moved out of the schedule: every later due time moves by as long as the pause lasted.
    std::expected<void, std::string> wait_while_paused() override {
        if (!pause_ || !pause_->load()) return {};
        const auto paused_at = clock().now();
        while (pause_->load()) {
            const auto seen = manager_.cancel_wake().seen();
            if (auto cancel = check_cancel(); !cancel) return cancel;
            sleep_unless_cancelled_since(pause_poll, seen);
        }
        const auto paused_for = clock().now() - paused_at;
        start_ += paused_for;
        paused_total_ += paused_for;
        return {};
    }

    void report_smart_action(const SmartActionEvent& event) override {
        if (callbacks_.smart_action) callbacks_.smart_action(event);
    }

    std::expected<void, std::string> sleep_unless_cancelled(Clock::Duration duration) override {
        const auto until = clock().now() + duration;
        while (true) {
            const auto seen = manager_.cancel_wake().seen();
            if (auto cancel = check_cancel(); !cancel) return cancel;
            const auto now = clock().now();
            if (now >= until) return {};
            sleep_unless_cancelled_since(std::min(long_gap_check, until - now), seen);
        }
    }

    Clock& clock() override { return manager_.clock(); }
    ElementFindSettings element_find() override { return element_find_; }

    void set_click_window(std::optional<platform::ScreenWindow> window) override {
        click_window_ = std::move(window);
    }
    std::optional<platform::ScreenWindow> click_window() override { return click_window_; }
    void set_typing_window(std::optional<WindowInfo> window) override {
        typing_window_ = std::move(window);
        typing_target_ = 0;
        typing_waited_ = false;
    }
    void set_typing_waited() override { typing_waited_ = true; }
    bool typing_waited() override { return typing_waited_; }
    std::optional<WindowInfo> typing_window() override { return typing_window_; }
    void set_typing_target(std::uint64_t window) override { typing_target_ = window; }
    std::uint64_t typing_target() override { return typing_target_; }

    void step(std::size_t current, std::size_t total) {
        current_ = current;
        total_ = total;
        if (callbacks_.step) callbacks_.step(current, total);
    }

    void fell_back(InputKind kind, const std::string& reason) {
        fallbacks_.push_back({kind, reason});
        if (callbacks_.fallback) callbacks_.fallback(current_, total_, fallbacks_.back());
    }
    const std::vector<NotPlayed>& fallbacks() const { return fallbacks_; }

    // A click played where its element or its window is now: its button's release goes there too, not back
    // to where it was recorded.
    void release_at(platform::MouseButton button, platform::Point point) {
        placed_release_ = {button, point};
    }
    void release_as_recorded() { placed_release_.reset(); }
    std::optional<platform::Point> take_release(platform::MouseButton button) {
        if (!placed_release_ || placed_release_->first != button) return std::nullopt;
        return std::exchange(placed_release_, std::nullopt)->second;
    }

    // Whether the last click (or drag) did not play: the keys after it are not posted until a click plays.
    void click_played(bool played) { last_click_unplayed_ = !played; }
    bool last_click_unplayed() const { return last_click_unplayed_; }

    // Sleeps until `time` seconds after the start, less the paused time, in slices of `check_every`.
    std::expected<void, std::string> wait_until(double time, Clock::Duration check_every) {
        const auto offset = offset_of(time);
        while (true) {
            const auto seen = manager_.cancel_wake().seen();
            if (auto cancel = check_cancel(); !cancel) return cancel;
            if (auto paused = wait_while_paused(); !paused) return paused;
            const auto now = clock().now();
            const auto due = start_ + offset;
            if (now >= due) {
                rest_after_long_work_without_one(now);
                return {};
            }
            sleep_unless_cancelled_since(std::min(check_every, due - now), seen);
        }
    }

    // Moved out like a pause; a pause inside the work has moved the schedule already.
    void outside_schedule(const std::function<void()>& work) override {
        const auto began = clock().now();
        const auto paused_before = paused_total_;
        work();
        start_ += (clock().now() - began) - (paused_total_ - paused_before);
    }

  private:
    // One slice of a wait. `seen` is the cancel signal as read before the check that came first, so that a
    // cancel asked for after that check ends the slice at once, not at its end.
    void sleep_unless_cancelled_since(Clock::Duration duration, std::uint32_t seen) {
        clock().sleep_unless_woken(duration, manager_.cancel_wake(), seen);
        rested_at_ = clock().now();
    }

    void rest_after_long_work_without_one(Clock::TimePoint now) {
        if (now - rested_at_ < longest_work_without_rest) return;
        clock().sleep_for(rest_after_long_work);
        rested_at_ = clock().now();
    }

    Manager& manager_;
    PlaybackTicket ticket_;
    PauseFlag pause_;
    PlaybackCallbacks& callbacks_;
    ElementFindSettings element_find_;
    Clock::TimePoint start_;
    Clock::Duration paused_total_{};
    std::size_t current_ = 0;
    std::size_t total_ = 0;
    std::vector<NotPlayed> fallbacks_;
    std::optional<std::pair<platform::MouseButton, platform::Point>> placed_release_;
    std::optional<platform::ScreenWindow> click_window_;
    std::optional<WindowInfo> typing_window_;
    std::uint64_t typing_target_ = 0;
    bool typing_waited_ = false;
    bool last_click_unplayed_ = false;
    Clock::TimePoint rested_at_;  // when the playing thread last slept
};

// The seams a playback asks where each input goes; any may be empty.
struct Placing {
    const ElementClickStep& click;
    const TypingStep& typing;
    const ScrollStep& scroll;
};

// How the pointer moves that follow a click go: moved with the window the click was placed in, as long as
// they lie inside that window's recorded rectangle (its recorded origin, its size now); elsewhere, as
// recorded.
struct MoveFrame {
    platform::Rect recorded;
    platform::Point offset;

    platform::Point place(platform::Point point) const {
        const bool inside = point.x >= recorded.x && point.y >= recorded.y &&
                            point.x < recorded.x + recorded.width && point.y < recorded.y + recorded.height;
        if (!inside) return point;
        return {point.x + offset.x, point.y + offset.y};
    }
};

std::optional<MoveFrame> move_frame(const MacroEvent& event, const ClickPlace& place) {
    if (!event.window || !place.window || place.window->popup || !place.window->area) return std::nullopt;
    if (place.source == ClickPlace::Source::Recorded) return std::nullopt;
    const auto& area = *place.window->area;
    return MoveFrame{{event.window->x, event.window->y, area.width, area.height},
                     {place.window->origin.x - event.window->x, place.window->origin.y - event.window->y}};
}

std::expected<void, std::string> play_click(RunningPlayback& playback, ReplayGate& gate,
                                            const Placing& placing, const MacroEvent& event,
                                            std::optional<MoveFrame>& moves) {
    const bool right = *event.click_type == "right";
    ClickPlace place{{event.x.value_or(0.0), event.y.value_or(0.0)}, ClickPlace::Source::Recorded};
    playback.release_as_recorded();
    if (placing.click) {
        auto placed = placing.click(event, playback);
        if (!placed) return std::unexpected(placed.error());
        if (!*placed) return {};
        // A search can take seconds: a stop asked for meanwhile must not be followed by the click.
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        if (const auto* withheld = std::get_if<Withheld>(&**placed)) {
            playback.fell_back(InputKind::Click, withheld->reason);
            playback.click_played(false);
            moves.reset();
            return {};
        }
        place = std::get<ClickPlace>(**placed);
        if (place.source != ClickPlace::Source::Recorded) {
            playback.release_at(right ? platform::MouseButton::Right : platform::MouseButton::Left,
                                place.point);
        }
    }
    const std::uint32_t clicks = event.click_count && *event.click_count > 1 ? *event.click_count : 1;
    auto missed = gate.click(place, right, clicks, click_subject(event), playback);
    if (!missed) return std::unexpected(missed.error());
    if (*missed) {
        playback.fell_back(InputKind::Click, **missed);
        playback.click_played(false);
        playback.set_click_window(std::nullopt);
        moves.reset();
        return {};
    }
    playback.click_played(true);
    // The keys after a click are its typing run's, whose first key names its window where it was recorded.
    playback.set_typing_window(std::nullopt);
    moves = move_frame(event, place);
    return {};
}

std::expected<void, std::string> play_key(RunningPlayback& playback, ReplayGate& gate,
                                          const TypingStep& typing, const MacroEvent& event) {
    if (event.type != static_cast<std::uint32_t>(platform::EventType::KeyDown)) return {};
    if (playback.last_click_unplayed()) {
        logging::warn(native_target, "Key not posted: {}", typing_after_unplayed_click_reason);
        playback.fell_back(InputKind::Key, std::string(typing_after_unplayed_click_reason));
        return {};
    }
    if (typing) {
        auto withheld = typing(event, playback);
        if (!withheld) return std::unexpected(withheld.error());
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        if (*withheld) {
            playback.fell_back(InputKind::Key, **withheld);
            return {};
        }
    }
    return gate.key(static_cast<std::uint16_t>(*event.key_code & 0xFFFF), modifier_flags(event.flags));
}

// Whether the scroll posts anything: a step under one whole wheel click posts nothing.
bool scroll_moves(const MacroEvent& event) {
    return saturate_to_int32(event.scroll_dx.value_or(0.0)) != 0 ||
           saturate_to_int32(event.scroll_dy.value_or(0.0)) != 0;
}

std::expected<void, std::string> play_scroll(RunningPlayback& playback, platform::EventSource& source,
                                             ReplayGate& gate, const ScrollStep& scroll,
                                             const MacroEvent& event) {
    if (!scroll_moves(event)) return {};
    if (playback.last_click_unplayed()) {
        playback.fell_back(InputKind::Scroll, std::string(scrolling_after_unplayed_click_reason));
        return {};
    }
    std::optional<platform::ScreenWindow> window;
    if (scroll) {
        const auto pointer = source.pointer_location();
        auto placed =
            scroll(event, pointer ? *pointer : platform::Point{event.x.value_or(0.0), event.y.value_or(0.0)},
                   playback);
        if (!placed) return std::unexpected(placed.error());
        if (const auto* withheld = std::get_if<Withheld>(&*placed)) {
            playback.fell_back(InputKind::Scroll, withheld->reason);
            return {};
        }
        window = std::get<std::optional<platform::ScreenWindow>>(*placed);
    }
    const auto dx = saturate_to_int32(event.scroll_dx.value_or(0.0));
    const auto dy = saturate_to_int32(event.scroll_dy.value_or(0.0));
    if (auto missed = gate.scroll(dy, dx, window)) playback.fell_back(InputKind::Scroll, *missed);
    return {};
}

// How a drag plays: by how much its whole path moves, or not at all.
struct DragPlacement {
    platform::Point offset;
    bool withheld = false;
    ClickPlace press;
};

// A drag's press or drop asked of the click step as the press carries its window, at `point`, without its
// element: the element's centre is not where the press went inside it.
std::expected<std::optional<Placement>, std::string> place_drag_point(RunningPlayback& playback,
                                                                      const ElementClickStep& click,
                                                                      const MacroEvent& press,
                                                                      platform::Point point,
                                                                      bool with_window) {
    if (!click) return std::optional<Placement>{};
    MacroEvent asked = press;
    asked.element.reset();
    asked.x = point.x;
    asked.y = point.y;
    if (!with_window) asked.window.reset();
    if (!asked.click_type) asked.click_type = ClickType("left");
    auto placed = click(asked, playback);
    if (!placed) return std::unexpected(placed.error());
    if (auto cancel = playback.check_cancel(); !cancel) return std::unexpected(cancel.error());
    return placed;
}

// A drag plays where its press would go as a click into its window (the same place inside it wherever it is
// now), and its whole path moves by as much, so that a slider's knob is dragged where it is now. A drag
// whose press or release would land on one of our own windows is not posted, and is counted as a drag.
// Its drop moves along only where it lies in the press's window as that window is now: a drop into another
// window, which no record names, would be carried to whatever lies at the moved place, so such a drag is not
// posted either.
std::expected<DragPlacement, std::string> place_drag(RunningPlayback& playback, const ElementClickStep& click,
                                                     const MacroEvent& press,
                                                     std::optional<platform::Point> release) {
    DragPlacement drag;
    const platform::Point pressed{press.x.value_or(0.0), press.y.value_or(0.0)};
    drag.press = ClickPlace{pressed, ClickPlace::Source::Recorded};
    auto placed = place_drag_point(playback, click, press, pressed, true);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) return drag;
    if (const auto* withheld = std::get_if<Withheld>(&**placed)) {
        playback.fell_back(InputKind::Drag, withheld->reason);
        drag.withheld = true;
        return drag;
    }
    drag.press = std::get<ClickPlace>(**placed);
    drag.offset = {drag.press.point.x - pressed.x, drag.press.point.y - pressed.y};
    if (release) {
        const bool moved = drag.offset.x != 0 || drag.offset.y != 0;
        // Asked as a click at the recorded drop inside the press's window: placed where the window is now,
        // and withheld where another window takes that place.
        auto drop = moved && press.window
                        ? place_drag_point(playback, click, press, *release, true)
                        : place_drag_point(playback, click, press,
                                           {release->x + drag.offset.x, release->y + drag.offset.y}, false);
        if (!drop) return std::unexpected(drop.error());
        if (*drop) {
            if (const auto* withheld = std::get_if<Withheld>(&**drop)) {
                playback.fell_back(InputKind::Drag, withheld->reason);
                drag.withheld = true;
                return drag;
            }
        }
    }
    return drag;
}

// The first rule that fits the event decides what it is.
std::expected<void, std::string> dispatch(RunningPlayback& playback, platform::EventSource& source,
                                          ReplayGate& gate, const Placing& placing,
                                          std::optional<MoveFrame>& moves, const MacroEvent& event) {
    if (event.click_type) return play_click(playback, gate, placing, event, moves);
    if (event.scroll_dx || event.scroll_dy) return play_scroll(playback, source, gate, placing.scroll, event);
    if (event.key_code) return play_key(playback, gate, placing.typing, event);
    if (event.x && event.y) {
        const platform::Point recorded{*event.x, *event.y};
        // The release of a click played elsewhere than recorded goes where the click went.
        const auto button = drag_button(event);
        if (button && is_release(event)) {
            if (auto placed = playback.take_release(*button)) {
                gate.move(*placed);
                return {};
            }
        }
        gate.move(moves ? moves->place(recorded) : recorded);
    }
    return {};
}

std::expected<void, std::string> play_sorted(RunningPlayback& playback, platform::EventSource& source,
                                             const Placing& placing, const WindowNaming& naming,
                                             const std::vector<MacroEvent>& events, double drag_threshold) {
    const auto roles = drag_roles(events, drag_threshold);
    ReplayGate gate(source, naming);
    std::optional<MoveFrame> moves;
    DragPlacement drag;
    double previous = 0.0;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const MacroEvent& event = events[index];
        playback.step(index + 1, events.size());
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        if (auto paused = playback.wait_while_paused(); !paused) return paused;
        const double gap = event.time - previous;
        const auto check_every = gap < short_gap_seconds ? short_gap_check : long_gap_check;
        if (auto waited = playback.wait_until(event.time, check_every); !waited) return waited;
        previous = event.time;
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        // A drag follows its recorded path, moved with its window. A click plays where its element is now,
        // so the hand's wobble around the old place is left out.
        const platform::Point recorded{event.x.value_or(0.0), event.y.value_or(0.0)};
        const platform::Point point{recorded.x + drag.offset.x, recorded.y + drag.offset.y};
        switch (roles[index]) {
            case DragRole::Press: {
                std::optional<platform::Point> release;
                for (std::size_t later = index + 1; later < events.size() && !release; ++later) {
                    if (roles[later] == DragRole::Release)
                        release =
                            platform::Point{events[later].x.value_or(0.0), events[later].y.value_or(0.0)};
                }
                auto placed = place_drag(playback, placing.click, event, release);
                if (!placed) return std::unexpected(placed.error());
                drag = *placed;
                if (!drag.withheld) {
                    if (auto missed =
                            gate.press_drag(drag.press, *drag_button(event), click_subject(event))) {
                        // Another window took the place at the press: its path is not posted.
                        playback.fell_back(InputKind::Drag, *missed);
                        drag.withheld = true;
                    }
                }
                playback.click_played(!drag.withheld);
                if (!drag.withheld) playback.set_typing_window(std::nullopt);
                moves.reset();
                continue;
            }
            case DragRole::Motion:
                if (!drag.withheld) gate.drag_to(point);
                continue;
            case DragRole::Release:
                if (!drag.withheld) gate.release_drag(point);
                drag = {};
                continue;
            case DragRole::ClickMotion:
                continue;
            case DragRole::None:
                break;
        }
        if (auto played = dispatch(playback, source, gate, placing, moves, event); !played) return played;
    }
    return {};
}

}  // namespace

std::string playback_cancelled_error() {
    return "Playback cancelled";
}

NotPlayedCounts count_not_played(const std::vector<NotPlayed>& not_played) {
    NotPlayedCounts counts;
    for (const auto& input : not_played) {
        switch (input.kind) {
            case InputKind::Click:
                ++counts.clicks;
                break;
            case InputKind::Drag:
                ++counts.drags;
                break;
            case InputKind::Key:
                ++counts.keys;
                break;
            case InputKind::Scroll:
                ++counts.scrolls;
                break;
        }
    }
    return counts;
}

std::string not_played_text(const NotPlayedCounts& counts) {
    std::vector<std::string> parts;
    const auto count = [&](std::uint32_t number, std::string_view one) {
        if (number > 0) parts.push_back(fmt::format("{} {}{}", number, one, number == 1 ? "" : "s"));
    };
    count(counts.clicks, "click");
    count(counts.drags, "drag");
    count(counts.keys, "key");
    count(counts.scrolls, "scroll");
    if (parts.empty()) return {};
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += index + 1 == parts.size() ? " and " : ", ";
        text += parts[index];
    }
    return text + " did not play";
}

std::string fallback_summary(const std::vector<NotPlayed>& not_played) {
    if (not_played.empty()) return {};
    // A macro that misses its window misses it on every click: each reason is said once.
    std::vector<std::string> distinct;
    for (const auto& input : not_played) {
        if (std::find(distinct.begin(), distinct.end(), input.reason) == distinct.end())
            distinct.push_back(input.reason);
    }
    constexpr std::size_t shown = 3;
    std::string text = not_played_text(count_not_played(not_played)) + ": ";
    for (std::size_t index = 0; index < distinct.size() && index < shown; ++index) {
        if (index > 0) text += ", ";
        text += distinct[index];
    }
    if (distinct.size() > shown) text += fmt::format(" and {} more", distinct.size() - shown);
    return text;
}

std::string shortest_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    for (int precision = 0; precision <= 1100; ++precision) {
        std::string text = fmt::format("{:.{}f}", value, precision);
        if (std::strtod(text.c_str(), nullptr) == value) return text;
    }
    return fmt::format("{}", value);
}

void post_mouse_click(platform::EventSource& source, bool right, platform::Point point) {
    using platform::EventType;
    const auto button =
        static_cast<std::uint32_t>(right ? platform::MouseButton::Right : platform::MouseButton::Left);
    for (const auto type : right ? std::array{EventType::RightMouseDown, EventType::RightMouseUp}
                                 : std::array{EventType::LeftMouseDown, EventType::LeftMouseUp}) {
        if (auto posted = source.post_mouse(type, point, button); !posted)
            logging::debug(native_target, "Mouse button not posted: {}", posted.error());
    }
}

std::expected<AutomationResult, std::string> play_events(Manager& manager, std::vector<MacroEvent> events,
                                                         PauseFlag pause, PlaybackCallbacks callbacks) {
    if (auto trusted = manager.require_accessibility_trust(); !trusted)
        return std::unexpected(trusted.error());
    if (events.empty()) return std::unexpected(std::string("Macro has no events to play"));
    if (auto valid = check_timestamps(events); !valid) return std::unexpected(valid.error());
    warn_when_long(events);
    auto ticket = manager.begin_playback_state();
    if (!ticket) return std::unexpected(ticket.error());

    const std::size_t count = events.size();
    platform::FineTimerSlack fine_sleeps;
    std::expected<void, std::string> outcome;
    std::optional<RunningPlayback> playback;  // its clock starts when it is made
    auto source = manager.platform().create_event_source();
    if (manager.playback_cancelled(*ticket)) {
        // The input may be closed already (the application quits): that is the reason, not the source.
        outcome = std::unexpected(playback_cancelled_error());
    } else if (!source) {
        logging::warn(native_target, "Event source not created: {}", source.error());
        outcome = std::unexpected(std::string("Unable to create event source for playback"));
    } else {
        std::stable_sort(events.begin(), events.end(),
                         [](const MacroEvent& a, const MacroEvent& b) { return a.time < b.time; });
        // On a busy machine an ordinary thread wakes from its sleeps late by whole scheduler slices; the
        // playing thread asks to be favoured for as long as it plays. The request may wait on the system bus,
        // so it is made before the schedule's clock starts: events due meanwhile would go out back to back.
        const auto favoured = manager.platform().raise_thread_priority();
        if (favoured)
            logging::debug(native_target, "Playback thread scheduling: {}", favoured->description());
        // Read before the clock starts too: an X round trip.
        const double drag_threshold = manager.platform().drag_threshold();
        logging::debug(native_target, "Drag threshold: {} px", drag_threshold);
        // Read from the user's preferences file, before the clock starts as well.
        const auto element_find = manager.element_find_settings();
        playback.emplace(manager, *ticket, std::move(pause), callbacks, element_find);
        const Placing placing{manager.element_click_step(), manager.typing_step(), manager.scroll_step()};
        outcome = play_sorted(*playback, **source, placing, manager.window_naming(), events, drag_threshold);
        source->reset();
    }

    const bool cancelled = manager.playback_cancelled(*ticket);
    std::optional<std::string> failure;
    if (!outcome && !cancelled) failure = outcome.error();
    manager.end_playback_state(failure);
    if (!outcome) return std::unexpected(outcome.error());

    std::string data;
    JsonWriter writer(data);
    writer.begin_object();
    writer.plain_key("eventCount");
    writer.number(static_cast<std::uint64_t>(count));
    writer.end_object();
    std::string message = fmt::format("Playing back {} events", count);
    if (const auto fallbacks = playback ? fallback_summary(playback->fallbacks()) : std::string();
        !fallbacks.empty())
        message += "; " + fallbacks;
    return automation_result_success(std::move(message), std::move(data));
}

}  // namespace pelliquart::automation
