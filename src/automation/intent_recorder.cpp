#include "automation/intent_recorder.h"

#include <algorithm>
#include <array>
#include <thread>

#include "automation/element_capture.h"
#include "automation/stop_key.h"
#include "log/log.h"

namespace pelliquart::automation {
namespace {

using platform::EventType;

constexpr std::string_view native = "pelliquart_lib::automation::native";

// 25 ms: how long the thread waits for input before it looks at the stop channel again; a stop therefore
// ends the recording within this time.
constexpr std::chrono::milliseconds wait_slice{25};
// 100 ms between attempts to open an interrupted capture again.
constexpr std::chrono::milliseconds reopen_pause{100};
// Rounds of the final drain at the stop; each round takes every event the capture holds.
constexpr int final_drain_rounds = 1000;

constexpr std::uint64_t command_option_control = 0x1C0000;

bool is_modifier_key(std::uint16_t code) {
    return code >= 54 && code <= 63 && code != 57;
}

bool is_named_key(std::uint16_t code) {
    static constexpr std::array<std::uint16_t, 25> named = {36,  48,  51,  53,  115, 116, 117, 119, 121,
                                                            123, 124, 125, 126, 122, 120, 99,  118, 96,
                                                            97,  98,  100, 101, 109, 103, 111};
    return std::find(named.begin(), named.end(), code) != named.end();
}

bool is_character_key(std::uint16_t code) {
    return code <= 50 && code != 10 && code != 36 && code != 48;
}

std::string_view event_type_name(EventType type) {
    switch (type) {
        case EventType::LeftMouseDown:
            return "LeftMouseDown";
        case EventType::LeftMouseUp:
            return "LeftMouseUp";
        case EventType::RightMouseDown:
            return "RightMouseDown";
        case EventType::RightMouseUp:
            return "RightMouseUp";
        case EventType::MouseMoved:
            return "MouseMoved";
        case EventType::LeftMouseDragged:
            return "LeftMouseDragged";
        case EventType::RightMouseDragged:
            return "RightMouseDragged";
        case EventType::KeyDown:
            return "KeyDown";
        case EventType::KeyUp:
            return "KeyUp";
        case EventType::FlagsChanged:
            return "FlagsChanged";
        case EventType::ScrollWheel:
            return "ScrollWheel";
        case EventType::OtherMouseDown:
            return "OtherMouseDown";
        case EventType::OtherMouseUp:
            return "OtherMouseUp";
        case EventType::OtherMouseDragged:
            return "OtherMouseDragged";
    }
    return "Unknown";
}

void append_step(IntentRecordingState& state, IntentStep step) {
    std::lock_guard lock(state.steps_mutex);
    state.steps.push_back(step);
}

void flush_typing(IntentRecordingState& state) {
    std::lock_guard pending(state.pending_mutex);
    if (!state.pending_typing) return;
    state.pending_typing = false;
    append_step(state, {IntentStep::Kind::TypedText});
}

void flushed_step(IntentRecordingState& state, IntentStep::Kind kind) {
    flush_typing(state);
    append_step(state, {kind});
}

void apply_move_rule(IntentRecordingState& state, double x, double y) {
    std::lock_guard lock(state.steps_mutex);
    const bool far = state.steps.empty() || state.steps.back().kind != IntentStep::Kind::Move ||
                     std::abs(x - state.steps.back().x) >= 50 || std::abs(y - state.steps.back().y) >= 50;
    if (far) state.steps.push_back({IntentStep::Kind::Move, x, y});
}

// The modifier presses that lead up to a key left out (Control, and Shift for the stop key) are part of it:
// they leave the end of the recording with it. A release or any other event before them ends the trimming.
// Answers the codes of the modifiers taken out.
std::vector<std::uint16_t> trim_modifier_presses(IntentRecordingState& state, bool with_shift) {
    std::vector<std::uint16_t> trimmed;
    std::lock_guard lock(state.events_mutex);
    while (!state.events.empty()) {
        const MacroEvent& last = state.events.back();
        if (last.type != static_cast<std::uint32_t>(EventType::FlagsChanged) || !last.key_code) break;
        const auto names = last.flags.is_array() ? last.flags : Json::array();
        const auto holds = [&](std::string_view name) {
            return std::find(names.begin(), names.end(), Json(name)) != names.end();
        };
        const auto code = *last.key_code;
        const bool control_press = (code == 59 || code == 62) && holds("ctrl");
        const bool shift_press = with_shift && (code == 56 || code == 60) && holds("shift");
        if (!control_press && !shift_press) break;
        trimmed.push_back(code);
        state.events.pop_back();
    }
    state.event_count.store(state.events.size(), std::memory_order_relaxed);
    return trimmed;
}

// Control+Q, the main window's quit. Another application's Control+Q is the user's own.
bool is_quit_key(const platform::CapturedEvent& event) {
    constexpr std::uint16_t q_key_code = 12;
    constexpr std::uint64_t other_modifiers =
        platform::flags::command | platform::flags::alternate | platform::flags::shift;
    return event.type == EventType::KeyDown && event.key_code == q_key_code &&
           (event.flags & platform::flags::control) && !(event.flags & other_modifiers);
}

bool keyboard_in_own_window(IntentRecordingState& state) {
    if (!state.own_pid || !state.accessibility) return false;
    const auto focus = state.accessibility->keyboard_focus_window();
    return focus && focus->pid == state.own_pid;
}

// The release of a key whose press was left out as ours: Q's key up, Control's flags change.
bool releases_own_key(IntentRecordingState& state, const platform::CapturedEvent& event) {
    if (event.type != EventType::KeyUp && event.type != EventType::FlagsChanged) return false;
    const auto held = std::find(state.own_keys_held.begin(), state.own_keys_held.end(), event.key_code);
    if (held == state.own_keys_held.end()) return false;
    state.own_keys_held.erase(held);
    return true;
}

std::uint32_t button_bit(std::uint32_t button) {
    return button < 32 ? std::uint32_t{1} << button : 0;
}

// A press on one of our own windows (the editor's Stop Recording button, the mini player) would replay as a
// click on whatever lies there later: the press, its drags and its release are left out.
bool own_window_input(IntentRecordingState& state, const platform::CapturedEvent& event) {
    switch (event.type) {
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown:
            if (!event.to_own_window) return false;
            state.own_window_buttons |= button_bit(event.button);
            return true;
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp: {
            const auto bit = button_bit(event.button);
            if (!(state.own_window_buttons & bit)) return false;
            state.own_window_buttons &= ~bit;
            return true;
        }
        case EventType::LeftMouseDragged:
            return state.own_window_buttons & button_bit(0);
        case EventType::RightMouseDragged:
            return state.own_window_buttons & button_bit(1);
        default:
            return false;
    }
}

// The window a key down goes into, kept on the first key of a typing run and again where the keyboard has
// moved to another window within it: keys without one stay in the run's window.
std::optional<WindowInfo> typing_window_at_key(IntentRecordingState& state) {
    if (!state.accessibility) return std::nullopt;
    const auto focus = state.accessibility->keyboard_focus_window();
    const std::uint64_t id = focus ? focus->id : 0;
    if (state.typing_run_open && id == state.typing_window) return std::nullopt;
    state.typing_run_open = true;
    state.typing_window = id;
    if (!focus) return std::nullopt;
    return window_record(*state.accessibility, *focus);
}

double seconds_since(const IntentRecordingState& state) {
    const auto elapsed = state.clock.now() - state.start;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return double(whole.count()) + double(nanos.count()) / 1e9;
}

}  // namespace

bool StopChannel::send() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    stop_ = true;
    return true;
}

bool StopChannel::received() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void StopChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void StartSignal::report(std::expected<void, std::string> outcome) {
    {
        std::lock_guard lock(mutex_);
        if (outcome_) return;
        outcome_ = std::move(outcome);
    }
    answered_.notify_all();
}

std::optional<std::expected<void, std::string>> StartSignal::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, limit, [&] { return outcome_.has_value(); });
    return outcome_;
}

std::vector<std::string> modifier_names(std::uint64_t flags) {
    std::vector<std::string> names;
    if (flags & platform::flags::command) names.emplace_back("cmd");
    if (flags & platform::flags::alternate) names.emplace_back("alt");
    if (flags & platform::flags::control) names.emplace_back("ctrl");
    if (flags & platform::flags::shift) names.emplace_back("shift");
    if (flags & platform::flags::secondary_function) names.emplace_back("fn");
    return names;
}

std::size_t intent_step_count(IntentRecordingState& state) {
    std::lock_guard lock(state.steps_mutex);
    return state.steps.size();
}

void on_intent_tap_event(IntentRecordingState& state, const platform::CapturedEvent& event,
                         const ClickSink& clicks) {
    const auto n = state.callbacks.fetch_add(1);
    if (n < 20 || n % 100 == 0) {
        logging::info(native, "[RECORD-DEBUG] event_tap callback #{}: event_type={}", n,
                      event_type_name(event.type));
    }
    // Other-button drags are not recorded; after the stop key nothing is, so that its releases stay out.
    if (event.type == EventType::OtherMouseDragged || state.hotkey_stop.load()) return;
    if (own_window_input(state, event) || releases_own_key(state, event)) return;

    MacroEvent recorded;
    recorded.time = seconds_since(state);
    recorded.type = static_cast<std::uint32_t>(event.type);
    bool click = false;
    switch (event.type) {
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown:
            recorded.x = event.location.x;
            recorded.y = event.location.y;
            recorded.click_type = event.type == EventType::LeftMouseDown    ? "left"
                                  : event.type == EventType::RightMouseDown ? "right"
                                                                            : "middle";
            if (event.click_state > 1) recorded.click_count = static_cast<std::uint32_t>(event.click_state);
            flushed_step(state, IntentStep::Kind::Click);
            // The keys after a click are a typing run of their own.
            state.typing_run_open = false;
            click = true;
            break;
        case EventType::MouseMoved:
            recorded.x = event.location.x;
            recorded.y = event.location.y;
            apply_move_rule(state, event.location.x, event.location.y);
            break;
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp:
            recorded.x = event.location.x;
            recorded.y = event.location.y;
            break;
        case EventType::KeyDown:
        case EventType::KeyUp:
        case EventType::FlagsChanged: {
            recorded.key_code = event.key_code;
            auto names = modifier_names(event.flags);
            if (!names.empty()) recorded.flags = names;
            if (event.type != EventType::KeyDown) break;
            if (is_stop_key(event)) {
                bool expected = false;
                if (!state.hotkey_stop.compare_exchange_strong(expected, true)) return;
                trim_modifier_presses(state, true);
                state.stop->send();
                if (state.on_stop_key) state.on_stop_key();
                return;
            }
            // Played back, it would quit the application that then holds the keyboard.
            if (is_quit_key(event) && keyboard_in_own_window(state)) {
                for (const auto code : trim_modifier_presses(state, false))
                    state.own_keys_held.push_back(code);
                state.own_keys_held.push_back(event.key_code);
                return;
            }
            if (is_modifier_key(event.key_code)) return;
            if (auto window = typing_window_at_key(state)) recorded.window = std::move(*window);
            if (event.flags & command_option_control) {
                flushed_step(state, IntentStep::Kind::KeyCombination);
            } else if (is_named_key(event.key_code)) {
                flushed_step(state, IntentStep::Kind::KeyPress);
            } else if (is_character_key(event.key_code)) {
                std::lock_guard pending(state.pending_mutex);
                state.pending_typing = true;
            }
            break;
        }
        case EventType::ScrollWheel:
            recorded.x = event.location.x;
            recorded.y = event.location.y;
            recorded.scroll_dy = double(event.scroll_dy);
            recorded.scroll_dx = double(event.scroll_dx);
            if (state.accessibility && event.window_told && event.window) {
                if (auto window = window_record(*state.accessibility, *event.window))
                    recorded.window = std::move(*window);
            }
            break;
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
            // The path of a drag is what a slider or a selection follows on replay.
            recorded.x = event.location.x;
            recorded.y = event.location.y;
            break;
        case EventType::OtherMouseDragged:
            break;
    }

    // The press's own step is the last one now: the steps before it are those before the press.
    const std::size_t steps_now = click && !event.to_popup ? intent_step_count(state) : 0;
    std::size_t index = 0;
    {
        std::lock_guard lock(state.events_mutex);
        index = state.events.size();
        state.events.push_back(std::move(recorded));
        state.event_count.store(state.events.size(), std::memory_order_relaxed);
        if (click && !event.to_popup)
            state.last_press_outside_popups = IntentRecordingState::PressMark{index, steps_now - 1};
        if (click && event.to_popup && state.last_press_outside_popups)
            state.last_press_outside_popups->popup_pressed_after = true;
    }
    if (click && clicks) clicks(index, event);
}

std::pair<std::size_t, std::vector<MacroEvent>> recorded_events_since(IntentRecordingState& state,
                                                                      std::size_t from) {
    std::lock_guard lock(state.events_mutex);
    from = std::min(from, state.events.size());
    return {from, std::vector<MacroEvent>(state.events.begin() + static_cast<std::ptrdiff_t>(from),
                                          state.events.end())};
}

namespace {

// The press that opened the tray's menu (the last one that did not go to a pop-up) is taken, and the steps
// cut back to those before it; `stretch` is told where it lies while `events_mutex` is held. False when no
// such press was seen, or none on a pop-up after it where one is required.
enum class MenuPress { Any, Required };
template <class Stretch>
bool cut_back_to_tray_press(IntentRecordingState& state, MenuPress menu_press, Stretch stretch) {
    std::size_t steps_before = 0;
    {
        std::lock_guard lock(state.events_mutex);
        if (!state.last_press_outside_popups) return false;
        if (menu_press == MenuPress::Required && !state.last_press_outside_popups->popup_pressed_after)
            return false;
        const auto mark = *state.last_press_outside_popups;
        state.last_press_outside_popups.reset();
        steps_before = mark.steps_before;
        stretch(mark.event_index);
    }
    std::lock_guard lock(state.steps_mutex);
    if (state.steps.size() > steps_before) state.steps.resize(steps_before);
    return true;
}

}  // namespace

std::size_t drop_tray_menu_opening(IntentRecordingState& state) {
    std::size_t dropped = 0;
    cut_back_to_tray_press(state, MenuPress::Any, [&](std::size_t first) {
        dropped = state.events.size() - first;
        state.events.resize(first);
        state.event_count.store(state.events.size(), std::memory_order_relaxed);
    });
    return dropped;
}

std::size_t leave_out_tray_menu_opening(IntentRecordingState& state) {
    std::uint32_t pressed = 0;
    std::size_t left = 0;
    const bool cut = cut_back_to_tray_press(state, MenuPress::Required, [&](std::size_t first) {
        left = state.events.size() - first;
        state.left_out.emplace_back(first, state.events.size());
        for (std::size_t index = first; index < state.events.size(); ++index) {
            const auto type = static_cast<EventType>(state.events[index].type);
            const bool down = type == EventType::LeftMouseDown || type == EventType::RightMouseDown;
            const bool left_button = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp;
            const bool right_button = type == EventType::RightMouseDown || type == EventType::RightMouseUp;
            const std::uint32_t bit = left_button ? button_bit(0) : right_button ? button_bit(1) : 0;
            pressed = down ? pressed | bit : pressed & ~bit;
        }
    });
    if (!cut) return 0;
    // A menu item's release that the capture had not yet delivered goes with its press.
    state.own_window_buttons |= pressed;
    {
        // What was typed in the menu is no typing run of the macro.
        std::lock_guard pending(state.pending_mutex);
        state.pending_typing = false;
    }
    state.typing_run_open = false;
    return left;
}

void run_intent_recording_thread(std::shared_ptr<IntentRecordingState> state, platform::Platform& platform,
                                 bool debug, StartSignal& started, ClickSink clicks) {
    logging::info(native, "[RECORD-DEBUG] run_intent_recording_thread: creating CGEventTap (ListenOnly)");
    auto capture = platform.open_capture();
    if (!capture) {
        logging::error(native, "[RECORD-DEBUG] CGEventTap::new FAILED: {}", capture.error());
        const std::string failure =
            "Failed to create native event tap for intent recording: " + capture.error();
        if (debug) logging::error(native, "Intent recording thread failed: {}", failure);
        state->stop->close();
        started.report(std::unexpected(failure));
        return;
    }
    logging::info(native, "[RECORD-DEBUG] CGEventTap created successfully, creating run loop source");
    logging::info(native, "[RECORD-DEBUG] event tap enabled, entering run loop");
    started.report({});

    const platform::InputCapture::Sink sink = [&](const platform::CapturedEvent& event) {
        on_intent_tap_event(*state, event, clicks);
    };
    // Takes in everything the capture holds now: input made before a request is seen before it is acted on.
    const auto drain = [&] {
        for (int round = 0; *capture && round < final_drain_rounds; ++round) {
            auto delivered = (*capture)->dispatch(std::chrono::milliseconds(0), sink);
            if (!delivered || *delivered == 0) break;
        }
    };
    const auto act_on_tray_menu_quit = [&] {
        if (!state->tray_menu_quit.exchange(false)) return;
        drain();
        const auto left = leave_out_tray_menu_opening(*state);
        logging::info(native, "[RECORD-DEBUG] the tray's menu quits: {} events of the menu left out", left);
    };
    while (!state->stop->received()) {
        act_on_tray_menu_quit();
        if (!*capture) {
            state->clock.sleep_for(reopen_pause);
            auto reopened = platform.open_capture();
            if (reopened) {
                logging::warn(native, "[RECORD-DEBUG] input capture reopened");
                *capture = std::move(*reopened);
            }
            continue;
        }
        auto delivered = (*capture)->dispatch(wait_slice, sink);
        if (!delivered) {
            logging::warn(native, "[RECORD-DEBUG] input capture interrupted ({}), reopening it",
                          delivered.error());
            capture->reset();
        } else if (*delivered == 0) {
            std::this_thread::yield();
        }
    }
    // Take everything the capture still holds, so that input made just before the stop is kept.
    for (int round = 0; *capture && round < final_drain_rounds; ++round) {
        auto delivered = (*capture)->dispatch(std::chrono::milliseconds(round == 0 ? 5 : 0), sink);
        if (!delivered || *delivered == 0) break;
    }
    act_on_tray_menu_quit();
    state->stop->close();

    std::size_t events = 0;
    {
        std::lock_guard lock(state->events_mutex);
        events = state->events.size();
    }
    logging::info(
        native,
        "[RECORD-DEBUG] intent recording thread done: total_callbacks={}, legacy_events={}, intent_steps={}",
        state->callbacks.load(), events, intent_step_count(*state));
}

}  // namespace pelliquart::automation
