/*
 * Registers the start and stop recording commands, builds the tray's stop and menu-quit hooks, and
 * assembles the smart playback steps. A start runs `start_intent_recording` on a thread of its
 * own. It passes callbacks that send the stop key and the event count to the pages, plus a refusal
 * wrapper whose reason is kept so it can be answered unchanged. A stop runs
 * `native_stop_recording` the same way, resets the tray whatever it answered, and emits the
 * result. `smart_steps` wraps accessibility lookups into one shared `SmartClicks` that all four
 * playback callbacks call into.
 */
#include "automation/recording_commands.h"

#include <fmt/format.h>

#include "automation/automation_result.h"
#include "automation/element_search.h"
#include "automation/manager.h"
#include "automation/recording.h"
#include "automation/recording_start_refusal.h"
#include "automation/smart_actions.h"
#include "log/log.h"
#include "tray/tray.h"

namespace pelliquart::automation {
namespace {

template <class T>
using Answer = std::expected<T, std::string>;

const auto manager_state = state<Manager>("automationManager");

// A failed emit is only logged at debug level: the caller still gets the result through the
// command's own answer.
void emit_result(App& app, std::string_view event, const AutomationResult& result) {
    if (auto emitted = app.emit(event, automation_result_to_value(result)); !emitted) {
        logging::debug(lib_target, "Failed to emit {} event: {}", event, emitted.error());
    }
}

void tray_after_stop(App& app) {
    if (auto tray = app.state().get<tray::Tray>()) tray->update_after_recording_stop();
}

asio::awaitable<Answer<JsonText>> start_recording(const CommandContext& context,
                                                  std::shared_ptr<Manager> manager) {
    logging::info(lib_target, "Start recording command called");
    // Asked by the start itself, at the moment the engine would become Recording; a refusal moves nothing, so
    // the tray and the engine stay as the clash left them.
    std::optional<std::string> refused;
    // Empty unless the app holds a managed refusal, in which case the start takes neither the lock
    // nor the reason check.
    RecordingStartRefusal refusal;
    if (auto managed = context.app.state().get<RecordingStartRefusal>()) {
        refusal.start_lock = managed->start_lock;
        if (managed->reason) {
            // The wrapper keeps whatever the reason check returned in `refused`. A start that
            // fails with `refused` set was therefore refused, not broken, and its reason is
            // answered without the "Failed to start recording" prefix.
            refusal.reason = [&refused, reason = managed->reason] {
                refused = reason();
                return refused;
            };
        }
    }
    auto accessibility = context.app.state().get<platform::Accessibility>();
    // The stop key ends only the capture; the pages run the stop, as if Stop Recording had been pressed.
    auto stop_key_pressed = [&app = context.app] {
        if (auto emitted = app.emit(recording_stop_requested_event, "null"); !emitted) {
            logging::debug(lib_target, "Failed to emit {} event: {}", recording_stop_requested_event,
                           emitted.error());
        }
    };
    // The count goes out through the shell's queue: the recording's thread never waits on a page.
    auto progress = [&app = context.app](std::size_t event_count) {
        const auto payload = fmt::format(R"({{"eventCount":{}}})", event_count);
        if (auto emitted = app.emit(recording_progress_event, payload); !emitted) {
            logging::debug(lib_target, "Failed to emit {} event: {}", recording_progress_event,
                           emitted.error());
        }
    };
    // The start waits (briefly, bounded) for the recorder's capture to open: not on a worker.
    auto joined = co_await context.app.runtime().run_on_own_thread(
        [&] { return start_intent_recording(*manager, accessibility, stop_key_pressed, progress, refusal); });
    // Flattens two layers. An error from running the thread, and an error from the start itself,
    // both become the start's error text.
    auto started = joined ? std::move(*joined) : std::unexpected(joined.error());
    // `refused` holds a value only when the check returned one. That can happen only when the
    // start returned that same reason, so the tray is left untouched, as the earlier comment
    // requires.
    if (!started && refused) {
        logging::warn(lib_target, "Recording not started: {}", *refused);
        co_return std::unexpected(std::move(*refused));
    }
    if (!started) {
        // A start refused because a recording runs leaves that recording's tray, with its stop item, alone.
        if (started.error() != "Already recording") tray_after_stop(context.app);
        const auto message = "Failed to start recording: " + started.error();
        logging::error(lib_target, "{}", message);
        co_return std::unexpected(message);
    }
    logging::info(lib_target, "Start recording result: {}", fmt_automation_result(*started));
    // The tray changes only once the start has succeeded. A failed start has at most reset it to
    // its stopped look.
    if (auto tray = context.app.state().get<tray::Tray>()) tray->update_after_recording_start();
    emit_result(context.app, "recording_started", *started);
    co_return JsonText{automation_result_to_value(*started)};
}

asio::awaitable<Answer<JsonText>> stop_recording(const CommandContext& context,
                                                 std::shared_ptr<Manager> manager) {
    logging::info(lib_target, "Stop recording command called");
    // Grouping calls into other applications: on a thread of its own, never on a worker.
    auto joined =
        co_await context.app.runtime().run_on_own_thread([&] { return native_stop_recording(*manager); });
    // The thread and stop errors are flattened just as in the start.
    auto stopped = joined ? std::move(*joined) : std::unexpected(joined.error());
    // Reset before the outcome is looked at, so a failed stop also leaves the tray showing no
    // recording.
    tray_after_stop(context.app);
    if (!stopped) {
        const auto message = "Failed to stop recording: " + stopped.error();
        logging::error(lib_target, "{}", message);
        co_return std::unexpected(message);
    }
    logging::info(lib_target, "Stop recording result: success={}, message={}", stopped->success,
                  stopped->message);
    emit_result(context.app, "recording_stopped", *stopped);
    co_return JsonText{automation_result_to_value(*stopped)};
}

}  // namespace

void register_recording_commands(CommandRegistry& registry) {
    registry.add_task("start_recording", start_recording, manager_state);
    registry.add_task("stop_recording", stop_recording, manager_state);
}

// Runs the stop on the caller's thread and answers the result as JSON text. Unlike the command, it
// neither emits "recording_stopped" nor touches the tray itself.
tray::StopRecording tray_recording_stop(App& app) {
    return [&app]() -> std::expected<std::string, std::string> {
        auto manager = app.state().get<Manager>();
        if (!manager) return std::unexpected(std::string("No active recording session"));
        // `TrayMenu` makes the stop leave out the events that opened the tray's menu.
        auto stopped = native_stop_recording(*manager, StopOrigin::TrayMenu);
        if (!stopped) return std::unexpected(stopped.error());
        return automation_result_to_value(*stopped);
    };
}

tray::MenuQuits tray_menu_quits(App& app) {
    return [&app] {
        // Without a manager the quit asks nothing, and no recording is told to leave anything out.
        if (auto manager = app.state().get<Manager>()) leave_out_tray_menu_quit(*manager);
    };
}

// Without an accessibility backend every lookup stays default-constructed, `desk.own_pid`
// included. `SmartClicks` is then built from empty callbacks.
SmartSteps smart_steps(std::shared_ptr<platform::Accessibility> accessibility,
                       std::shared_ptr<platform::Clock> clock, std::int32_t own_pid) {
    ElementFinder finder;
    WindowFinder windows;
    OwnWindowCheck own_window;
    WindowDesk desk;
    if (accessibility) {
        // One search is made and shared by every copy of the finder. The finder also holds the
        // backend and clock pointers the search was built from.
        auto search = std::make_shared<ElementSearch>(*accessibility, *clock, own_pid);
        finder = [search, accessibility, clock](const ElementInfo& query, std::stop_token cancel) {
            return search->locate_element(query, std::move(cancel));
        };
        windows = [accessibility](const WindowInfo& window) { return find_window(*accessibility, window); };
        // Asked of the process rather than the window, so that our own menus and the frame drawn around our
        // windows count too. A place the lookup cannot answer for is not held against the click.
        own_window = [accessibility, own_pid](platform::Point point) {
            return accessibility->process_at_point(point) == own_pid;
        };
        desk.window_at = [accessibility](platform::Point point) {
            return accessibility->window_taking_point(point);
        };
        desk.keyboard_focus = [accessibility] { return accessibility->keyboard_focus_window(); };
        desk.popup_item_at = [accessibility](std::int32_t pid, platform::Point point) {
            for (const auto& item : accessibility->popup_menu_items(pid)) {
                const auto frame = accessibility->frame(item);
                // Half-open bounds: a frame at x=100 with width 50 takes x from 100 up to but not
                // including 150. An item whose frame can't be read is skipped.
                if (frame && point.x >= frame->x && point.y >= frame->y &&
                    point.x < frame->x + frame->width && point.y < frame->y + frame->height)
                    return true;
            }
            return false;
        };
        desk.title_of = [accessibility](std::uint64_t window,
                                        platform::Point point) -> std::optional<std::string> {
            // With `window` 0, any top window at the point answers with its title. Otherwise the
            // top window answers only if its id matches. Failing that, the mapped windows are
            // searched by id. Asking for window 0 with no top window answers nothing.
            const auto top = accessibility->window_taking_point(point);
            if (top && (window == 0 || top->id == window)) return top->title;
            for (const auto& shown : accessibility->mapped_windows()) {
                if (window != 0 && shown.id == window) return shown.title;
            }
            return std::nullopt;
        };
        desk.raise = [accessibility](const platform::ScreenWindow& window) {
            return accessibility->raise_window(window);
        };
        desk.application_of = [accessibility](std::int32_t pid) {
            return accessibility->application_id(pid);
        };
        desk.own_pid = own_pid;
    }
    auto clicks = std::make_shared<SmartClicks>(std::move(finder), std::move(windows), std::move(own_window),
                                                std::move(desk));
    // The four callbacks share one `SmartClicks` through the shared pointer, so it lives as long
    // as any of them does.
    return {[clicks](const MacroEvent& event, PlaybackControl& control) {
                return clicks->place_click(event, control);
            },
            [clicks](const MacroEvent& key, PlaybackControl& control) {
                return clicks->check_typing(key, control);
            },
            [clicks](const MacroEvent& event, platform::Point pointer, PlaybackControl& control) {
                return clicks->place_scroll(event, pointer, control);
            },
            [clicks](std::uint64_t window, platform::Point point) {
                return clicks->window_title(window, point);
            }};
}

}  // namespace pelliquart::automation
