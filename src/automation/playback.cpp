#include "automation/playback.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "automation/drag_decision.h"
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
// Between the clicks of a multiple click.
constexpr Clock::Duration click_spacing = 50ms;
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
    RunningPlayback(Manager& manager, PlaybackTicket ticket, PauseFlag pause, PlaybackCallbacks& callbacks)
        : manager_(manager),
          ticket_(ticket),
          pause_(std::move(pause)),
          callbacks_(callbacks),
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

    void set_click_window(std::optional<platform::ScreenWindow> window) override {
        click_window_ = std::move(window);
    }
    std::optional<platform::ScreenWindow> click_window() override { return click_window_; }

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
    Clock::TimePoint start_;
    Clock::Duration paused_total_{};
    std::size_t current_ = 0;
    std::size_t total_ = 0;
    std::vector<NotPlayed> fallbacks_;
    std::optional<std::pair<platform::MouseButton, platform::Point>> placed_release_;
    std::optional<platform::ScreenWindow> click_window_;
    bool last_click_unplayed_ = false;
    Clock::TimePoint rested_at_;  // when the playing thread last slept
};

void post_button(platform::EventSource& source, bool right, bool down, platform::Point point) {
    using platform::EventType;
    const auto type = right ? (down ? EventType::RightMouseDown : EventType::RightMouseUp)
                            : (down ? EventType::LeftMouseDown : EventType::LeftMouseUp);
    const auto button =
        static_cast<std::uint32_t>(right ? platform::MouseButton::Right : platform::MouseButton::Left);
    if (auto posted = source.post_mouse(type, point, button); !posted)
        logging::debug(native_target, "Mouse button not posted: {}", posted.error());
}

std::expected<void, std::string> play_click(RunningPlayback& playback, platform::EventSource& source,
                                            const ElementClickStep& element_click,
                                            const PressCheck& press_check, const MacroEvent& event) {
    const bool right = *event.click_type == "right";
    platform::Point point{event.x.value_or(0.0), event.y.value_or(0.0)};
    playback.release_as_recorded();
    if (element_click) {
        auto placed = element_click(event, playback);
        if (!placed) return std::unexpected(placed.error());
        if (!*placed) return {};
        point = (*placed)->point;
        // A search can take seconds: a stop asked for meanwhile must not be followed by the click.
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        if ((*placed)->fallback) playback.fell_back(InputKind::Click, *(*placed)->fallback);
        if ((*placed)->source == ClickPlace::Source::Covered) {
            playback.click_played(false);
            return {};
        }
        if ((*placed)->source != ClickPlace::Source::Recorded) {
            playback.release_at(right ? platform::MouseButton::Right : platform::MouseButton::Left, point);
        }
    }
    playback.click_played(true);
    const std::uint32_t clicks = event.click_count && *event.click_count > 1 ? *event.click_count : 1;
    for (std::uint32_t click = 0; click < clicks; ++click) {
        if (click > 0) {
            playback.clock().sleep_for(click_spacing);
            if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        }
        post_button(source, right, true, point);
        // A window that came over the place after it was checked takes the press: its release goes there
        // too, so that no button stays held, and the click is told as not played. The question replaces
        // nothing recorded: it is asked within the gap after the click, which it does not move.
        std::optional<std::string> taken_elsewhere;
        if (press_check) taken_elsewhere = press_check(event, playback);
        post_button(source, right, false, point);
        if (taken_elsewhere) {
            playback.fell_back(InputKind::Click, *taken_elsewhere);
            playback.click_played(false);
            return {};
        }
    }
    return {};
}

std::expected<void, std::string> play_key(RunningPlayback& playback, platform::EventSource& source,
                                          const TypingStep& typing, const MacroEvent& event) {
    if (event.type != static_cast<std::uint32_t>(platform::EventType::KeyDown)) return {};
    if (playback.last_click_unplayed()) {
        logging::warn(native_target, "Key not posted: {}", typing_after_unplayed_click_reason);
        playback.fell_back(InputKind::Key, std::string(typing_after_unplayed_click_reason));
        return {};
    }
    if (typing) {
        auto withheld = typing(playback);
        if (!withheld) return std::unexpected(withheld.error());
        if (auto cancel = playback.check_cancel(); !cancel) return cancel;
        if (*withheld) {
            playback.fell_back(InputKind::Key, **withheld);
            return {};
        }
    }
    const auto key = static_cast<std::uint16_t>(*event.key_code & 0xFFFF);
    const auto mask = modifier_flags(event.flags);
    if (auto down = source.post_key(key, platform::KeyDirection::Down, mask); !down) {
        logging::debug(native_target, "Key down not posted: {}", down.error());
        return std::unexpected(std::string("Unable to create key down event"));
    }
    if (auto up = source.post_key(key, platform::KeyDirection::Up, mask); !up) {
        logging::debug(native_target, "Key up not posted: {}", up.error());
        return std::unexpected(std::string("Unable to create key up event"));
    }
    return {};
}

// Whether the scroll posts anything: a step under one whole wheel click posts nothing.
bool scroll_moves(const MacroEvent& event) {
    return saturate_to_int32(event.scroll_dx.value_or(0.0)) != 0 ||
           saturate_to_int32(event.scroll_dy.value_or(0.0)) != 0;
}

void play_scroll(platform::EventSource& source, const MacroEvent& event) {
    const auto dx = saturate_to_int32(event.scroll_dx.value_or(0.0));
    const auto dy = saturate_to_int32(event.scroll_dy.value_or(0.0));
    if (dx == 0 && dy == 0) return;
    if (auto posted = source.post_scroll(dy, dx); !posted)
        logging::debug(native_target, "Scroll not posted: {}", posted.error());
}

void play_move(platform::EventSource& source, const MacroEvent& event) {
    auto posted = source.post_mouse(platform::EventType::MouseMoved, {*event.x, *event.y},
                                    static_cast<std::uint32_t>(platform::MouseButton::Left));
    if (!posted) logging::debug(native_target, "Pointer move not posted: {}", posted.error());
}

// A button that a drag holds down; released at the drag's end, or wherever the pointer is when the playback
// ends early, so that no button stays held after it.
class HeldButton {
  public:
    explicit HeldButton(platform::EventSource& source) : source_(source) {}
    ~HeldButton() { release_here(); }

    void press(platform::MouseButton button, platform::Point point) {
        post(button == platform::MouseButton::Right ? platform::EventType::RightMouseDown
                                                    : platform::EventType::LeftMouseDown,
             button, point);
        holding_ = true;
        button_ = button;
    }
    void drag(platform::Point point) {
        if (!holding_) return;
        post(button_ == platform::MouseButton::Right ? platform::EventType::RightMouseDragged
                                                     : platform::EventType::LeftMouseDragged,
             button_, point);
    }
    void release(platform::Point point) {
        if (!holding_) return;
        post(button_ == platform::MouseButton::Right ? platform::EventType::RightMouseUp
                                                     : platform::EventType::LeftMouseUp,
             button_, point);
        holding_ = false;
    }
    void release_here() {
        if (!holding_) return;
        auto where = source_.pointer_location();
        release(where ? *where : platform::Point{});
    }

  private:
    void post(platform::EventType type, platform::MouseButton button, platform::Point point) {
        if (auto posted = source_.post_mouse(type, point, static_cast<std::uint32_t>(button)); !posted)
            logging::debug(native_target, "Drag input not posted: {}", posted.error());
    }

    platform::EventSource& source_;
    // Held from a press until its release, also when the press itself could not be posted: a release is
    // harmless, a button left down is not.
    bool holding_ = false;
    platform::MouseButton button_ = platform::MouseButton::Left;
};

// Where pointer input at `point` (a drag's press or drop, a scroll) would land, asked of the smart-action
// step as for a click like `like` there that carries only `window`, when given: the same place inside that
// window wherever it is now, or the point itself; Covered when one of our own windows is on top there.
// Nothing without a step.
std::expected<std::optional<ClickPlace>, std::string> place_pointer_input(
    RunningPlayback& playback, const ElementClickStep& element_click, const MacroEvent& like,
    platform::Point point, const BoxedOptional<WindowInfo>& window) {
    if (!element_click) return std::optional<ClickPlace>{};
    MacroEvent probe;
    probe.time = like.time;
    probe.type = like.type;
    probe.click_type = like.click_type ? like.click_type : ClickType("left");
    probe.x = point.x;
    probe.y = point.y;
    probe.window = window;
    auto placed = element_click(probe, playback);
    if (!placed) return std::unexpected(placed.error());
    if (auto cancel = playback.check_cancel(); !cancel) return std::unexpected(cancel.error());
    return placed;
}

// How a drag plays: by how much its whole path moves, or not at all.
struct DragPlacement {
    platform::Point offset;
    bool withheld = false;
};

// A drag plays where its press would go as a click into its window (the same place inside it wherever it is
// now), and its whole path moves by as much, so that a slider's knob is dragged where it is now. The element
// under the press is not searched for: its centre is not where the press went inside it. A drag whose press
// or release would land on one of our own windows is not posted, and is told like a click that did not play.
// Its drop moves along only where it lies in the press's window as that window is now: a drop into another
// window, which no record names, would be carried to whatever lies at the moved place, so such a drag is not
// posted either.
std::expected<DragPlacement, std::string> place_drag(RunningPlayback& playback,
                                                     const ElementClickStep& element_click,
                                                     const MacroEvent& press,
                                                     std::optional<platform::Point> release) {
    DragPlacement drag;
    const platform::Point pressed{press.x.value_or(0.0), press.y.value_or(0.0)};
    auto placed = place_pointer_input(playback, element_click, press, pressed, press.window);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) return drag;
    const ClickPlace& place = **placed;
    if (place.source == ClickPlace::Source::Covered) {
        playback.fell_back(InputKind::Drag, place.fallback.value_or(covered_reason(std::nullopt)));
        drag.withheld = true;
        return drag;
    }
    drag.offset = {place.point.x - pressed.x, place.point.y - pressed.y};
    if (release) {
        const bool moved = drag.offset.x != 0 || drag.offset.y != 0;
        // Asked as a click at the recorded drop inside the press's window: placed where the window is now,
        // and told as covered where another window takes that place.
        auto drop = moved && press.window
                        ? place_pointer_input(playback, element_click, press, *release, press.window)
                        : place_pointer_input(playback, element_click, press,
                                              {release->x + drag.offset.x, release->y + drag.offset.y}, {});
        if (!drop) return std::unexpected(drop.error());
        if (*drop && ((*drop)->source == ClickPlace::Source::Covered || (*drop)->fallback)) {
            playback.fell_back(InputKind::Drag, (*drop)->fallback.value_or(covered_reason(std::nullopt)));
            drag.withheld = true;
            return drag;
        }
    }
    if (place.fallback) playback.fell_back(InputKind::Drag, *place.fallback);
    return drag;
}

// A scroll goes where the pointer is; never into one of our own windows. The answer for the last place
// asked serves the scrolls that follow it there.
class ScrollPlaces {
  public:
    // Why a scroll at the pointer is not posted, or nothing when it may be.
    std::expected<std::optional<std::string>, std::string> covered(RunningPlayback& playback,
                                                                   platform::EventSource& source,
                                                                   const ElementClickStep& element_click,
                                                                   const MacroEvent& event) {
        if (!element_click) return std::nullopt;
        const auto pointer = source.pointer_location();
        const platform::Point at =
            pointer ? *pointer : platform::Point{event.x.value_or(0.0), event.y.value_or(0.0)};
        if (known_ && at_ == at) return covered_;
        auto placed = place_pointer_input(playback, element_click, event, at, {});
        if (!placed) return std::unexpected(placed.error());
        known_ = true;
        at_ = at;
        covered_.reset();
        if (*placed && (*placed)->source == ClickPlace::Source::Covered) {
            covered_ = std::string(scrolling_not_played) +
                       (*placed)->fallback.value_or(covered_reason(std::nullopt));
            logging::warn(native_target, "Not scrolling at ({}, {}): Pelliquart's window", at.x, at.y);
        }
        return covered_;
    }
    // The pointer moved: the next scroll asks again.
    void forget() { known_ = false; }

  private:
    bool known_ = false;
    platform::Point at_;
    std::optional<std::string> covered_;
};

// The first rule that fits the event decides what it is.
std::expected<void, std::string> dispatch(RunningPlayback& playback, platform::EventSource& source,
                                          const ElementClickStep& element_click,
                                          const PressCheck& press_check, const TypingStep& typing,
                                          ScrollPlaces& scrolls, const MacroEvent& event) {
    if (event.click_type) {
        scrolls.forget();
        return play_click(playback, source, element_click, press_check, event);
    }
    if (event.scroll_dx || event.scroll_dy) {
        if (!scroll_moves(event)) return {};
        auto covered = scrolls.covered(playback, source, element_click, event);
        if (!covered) return std::unexpected(covered.error());
        if (*covered) {
            playback.fell_back(InputKind::Scroll, **covered);
            return {};
        }
        play_scroll(source, event);
        return {};
    }
    scrolls.forget();
    if (event.key_code) return play_key(playback, source, typing, event);
    if (event.x && event.y) {
        // The release of a click played elsewhere than recorded goes where the click went.
        const auto button = drag_button(event);
        if (button && is_release(event)) {
            if (auto placed = playback.take_release(*button)) {
                MacroEvent moved = event;
                moved.x = placed->x;
                moved.y = placed->y;
                play_move(source, moved);
                return {};
            }
        }
        play_move(source, event);
    }
    return {};
}

std::expected<void, std::string> play_sorted(RunningPlayback& playback, platform::EventSource& source,
                                             const ElementClickStep& element_click,
                                             const PressCheck& press_check, const TypingStep& typing,
                                             const std::vector<MacroEvent>& events, double drag_threshold) {
    const auto roles = drag_roles(events, drag_threshold);
    HeldButton held(source);
    ScrollPlaces scrolls;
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
                scrolls.forget();
                std::optional<platform::Point> release;
                for (std::size_t later = index + 1; later < events.size() && !release; ++later) {
                    if (roles[later] == DragRole::Release)
                        release =
                            platform::Point{events[later].x.value_or(0.0), events[later].y.value_or(0.0)};
                }
                auto placed = place_drag(playback, element_click, event, release);
                if (!placed) return std::unexpected(placed.error());
                drag = *placed;
                playback.click_played(!drag.withheld);
                if (!drag.withheld)
                    held.press(*drag_button(event), {recorded.x + drag.offset.x, recorded.y + drag.offset.y});
                continue;
            }
            case DragRole::Motion:
                if (!drag.withheld) held.drag(point);
                continue;
            case DragRole::Release:
                if (!drag.withheld) held.release(point);
                drag = {};
                continue;
            case DragRole::ClickMotion:
                continue;
            case DragRole::None:
                break;
        }
        if (auto played = dispatch(playback, source, element_click, press_check, typing, scrolls, event);
            !played)
            return played;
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
    post_button(source, right, true, point);
    post_button(source, right, false, point);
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
        playback.emplace(manager, *ticket, std::move(pause), callbacks);
        outcome = play_sorted(*playback, **source, manager.element_click_step(), manager.press_check(),
                              manager.typing_step(), events, drag_threshold);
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
