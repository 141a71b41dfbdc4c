#include "automation/automation_commands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "automation/automation_result.h"
#include "automation/automation_status.h"
#include "automation/intent_recording_setting.h"
#include "automation/manager.h"
#include "automation/playback.h"
#include "automation/pointer_actions.h"
#include "automation/recording_commands.h"
#include "automation/smart_actions.h"
#include "automation/stop_key.h"
#include "automation/trust_log.h"
#include "commands/input_trust.h"
#include "log/log.h"
#include "model/json_write.h"
#include "model/json_writer.h"
#include "platform/input_stop.h"
#include "platform/unavailable_platform.h"
#include "shell/main_thread.h"
#include "store/data_directory.h"
#include "store/preferences_file.h"

namespace pelliquart::automation {
namespace {

template <class T>
using Answer = std::expected<T, std::string>;

constexpr std::string_view permissions_target = "pelliquart_lib::automation::permissions";

const auto manager_state = state<Manager>("automationManager");
const auto platform_state = state<platform::Platform>("platform");

std::string receive_failure() {
    return "Failed to receive accessibility status";
}

// Runs `ask` on the main thread and waits for its answer.
template <class Ask>
Answer<bool> ask_on_main_thread(App& app, Ask ask, std::string_view dispatch_prefix) {
    auto answer = shell::run_on_main_thread_and_wait(app.shell(), std::move(ask));
    if (answer) return *answer;
    if (answer.error().failure == shell::MainThreadFailure::NotDispatched)
        return std::unexpected(fmt::format("{}{}", dispatch_prefix, answer.error().message));
    return std::unexpected(receive_failure());
}

// A wait on the main thread happens on a thread of the command's own: it may be long (a prompt), and the
// worker pool stays free for other commands meanwhile.
template <class Work>
asio::awaitable<Answer<bool>> off_the_workers(App& app, Work work) {
    auto joined = co_await app.runtime().run_on_own_thread(std::move(work));
    if (!joined) co_return std::unexpected(receive_failure());
    co_return *joined;
}

Answer<JsonText> status_answer(const AutomationStatusSnapshot& snapshot) {
    return JsonText{serialize_automation_status(snapshot)};
}

// Steps shared by initialisation and restart: the refreshed status, with the failure of this call's
// initialisation shown in the answer only.
Answer<JsonText> refreshed_status(Manager& manager, const std::expected<void, std::string>& initialised) {
    auto snapshot = manager.refresh_accessibility_status();
    if (!initialised) snapshot.last_error = "Initialization failed: " + initialised.error();
    return status_answer(snapshot);
}

Answer<std::string> answer_of(const std::expected<AutomationResult, std::string>& result,
                              std::string_view prefix) {
    if (!result) return std::unexpected(fmt::format("{}{}", prefix, result.error()));
    auto answer = automation_result_answer(*result);
    if (!answer) return std::unexpected(fmt::format("{}{}", prefix, answer.error()));
    return answer;
}

// Engine status ------------------------------------------------------------------------------------------

asio::awaitable<Answer<JsonText>> get_automation_status(const CommandContext& context,
                                                        std::shared_ptr<Manager> manager) {
    auto snapshot = manager->refresh_accessibility_status();
    auto trusted = co_await off_the_workers(
        context.app, [&] { return query_accessibility_on_main_thread(context.app, manager->platform()); });
    if (!trusted) co_return std::unexpected(trusted.error());
    snapshot.accessibility_enabled = *trusted;
    co_return status_answer(snapshot);
}

Answer<JsonText> initialize_automation_engine(const CommandContext&, std::shared_ptr<Manager> manager) {
    logging::info(lib_target, "Initializing automation engine...");
    auto initialised = manager->initialize_engine();
    if (!initialised)
        logging::warn(lib_target, "Automation engine init reported error: {}", initialised.error());
    return refreshed_status(*manager, initialised);
}

Answer<JsonText> restart_automation_engine(const CommandContext&, std::shared_ptr<Manager> manager) {
    logging::info(lib_target, "Restarting automation engine...");
    if (auto stopped = manager->stop_engine(); !stopped)
        logging::warn(lib_target, "Failed to stop native automation engine cleanly: {}", stopped.error());
    auto initialised = manager->initialize_engine();
    if (!initialised)
        logging::warn(lib_target, "Automation engine restart reported error: {}", initialised.error());
    return refreshed_status(*manager, initialised);
}

Answer<JsonText> automation_status(const CommandContext&, std::shared_ptr<Manager> manager) {
    auto result =
        automation_result_success("native_status", serialize_automation_status(manager->status_snapshot()));
    return JsonText{automation_result_to_value(result)};
}

Answer<std::string> automation_start(const CommandContext&, std::shared_ptr<Manager>) {
    logging::info(lib_target, "Starting automation engine");
    return std::string("Automation engine status checked");
}

Answer<std::string> automation_stop(const CommandContext&, std::shared_ptr<Manager> manager) {
    if (auto stopped = manager->stop_engine(); !stopped)
        return std::unexpected("Failed to stop automation: " + stopped.error());
    logging::info(lib_target, "Stopped automation engine");
    return std::string("Automation engine stopped");
}

// Playback and the pointer -------------------------------------------------------------------------------

void emit_playback_event(App& app, std::string_view event, std::string_view payload) {
    if (auto emitted = app.emit(event, payload); !emitted)
        logging::debug(native_target, "Failed to emit {} event: {}", event, emitted.error());
}

// How a page's playback ended, beyond its answer.
struct PlaybackEnd {
    std::size_t reached = 0;
    std::size_t total = 0;
    // Its inputs that did not play: a stopped playback's answer (the bare cancel text) does not count them.
    NotPlayedCounts not_played;
    // Ended by a quit that the user may still take back, not by a stop of theirs.
    bool by_quit = false;
};

// Events played before a stop are those before the turn under way: the event of that turn may have been
// posted in part (a multiple click) or not at all.
std::string playback_finished_payload(const PlaybackEnd& end,
                                      const std::expected<AutomationResult, std::string>& outcome) {
    const bool cancelled = !outcome && outcome.error() == playback_cancelled_error();
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.plain_key("played");
    writer.number(static_cast<std::uint64_t>(outcome ? end.total : end.reached - 1));
    writer.plain_key("total");
    writer.number(static_cast<std::uint64_t>(end.total));
    writer.plain_key("cancelled");
    writer.boolean(cancelled);
    writer.end_object();
    if (end.not_played.any()) {
        out.pop_back();  // the closing brace
        out += ",\"notPlayed\":" + write_json_text(end.not_played) + "}";
    }
    if (cancelled && end.by_quit) {
        out.pop_back();
        out += ",\"byQuit\":true}";
    }
    return out;
}

// The playback runs on a thread of its own for its whole length, so cancel_playback and every other command
// find a free worker.
asio::awaitable<Answer<std::string>> play_macro(const CommandContext& context, std::vector<MacroEvent> events,
                                                std::shared_ptr<Manager> manager) {
    // Written by the playing thread, read once it has been joined.
    std::atomic<std::size_t> reached{0};
    std::atomic<std::size_t> total{0};
    std::vector<NotPlayed> not_played;
    bool by_quit = false;
    auto work = [&context, &manager, &events, &reached, &total, &not_played, &by_quit] {
        // The user's stop key ends the playback from any application: the driven one usually has the focus.
        auto watcher = StopKeyWatcher::start(manager->platform(), [manager] { manager->cancel_playback(); });
        if (!watcher)
            logging::warn(native_target, "Stop key not watched during playback: {}", watcher.error());
        PlaybackCallbacks callbacks;
        // Told from the playing thread: only a post to the main thread, so the schedule does not wait on it.
        callbacks.step = [&context, &reached, &total](std::size_t current, std::size_t count) {
            reached.store(current);
            total.store(count);
            if (current == 1) emit_playback_event(context.app, playback_started_event, "null");
        };
        callbacks.fallback = [&not_played](std::size_t, std::size_t, const NotPlayed& input) {
            not_played.push_back(input);
        };
        auto outcome = play_events(*manager, std::move(events), nullptr, std::move(callbacks));
        // Read as the playback ends, while a quit's hold (which the user may lift by keeping the application)
        // still stands.
        by_quit = platform::input_stopped_for_quit();
        return outcome;
    };
    auto joined = co_await context.app.runtime().run_on_own_thread(std::move(work));
    if (!joined) co_return std::unexpected("Failed to play macro: " + joined.error());
    if (const auto turn = reached.load(); turn > 0) {
        const PlaybackEnd end{turn, total.load(), count_not_played(not_played), by_quit};
        emit_playback_event(context.app, playback_finished_event, playback_finished_payload(end, *joined));
    }
    co_return answer_of(*joined, "Failed to play macro: ");
}

Answer<void> cancel_playback(const CommandContext&, std::shared_ptr<Manager> manager) {
    manager->cancel_playback();
    return {};
}

Answer<std::string> move_mouse_command(const CommandContext&, double x, double y,
                                       std::shared_ptr<Manager> manager) {
    return answer_of(move_mouse(*manager, x, y), "Failed to move mouse: ");
}

Answer<std::string> left_click_command(const CommandContext&, std::optional<double> x,
                                       std::optional<double> y, std::shared_ptr<Manager> manager) {
    return answer_of(left_click(*manager, x, y), "Failed to click: ");
}

// The input permission -----------------------------------------------------------------------------------

Answer<JsonText> check_permissions(const CommandContext&, std::shared_ptr<platform::Platform> platform) {
    const bool accessibility = platform->is_input_trusted();
    log_accessibility_trust_change(accessibility);
    const bool input_monitoring = platform->is_input_trusted();
    log_accessibility_trust_change(input_monitoring);
    const bool screen_recording = platform->probe_screen_capture();
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.plain_key("accessibility");
    writer.boolean(accessibility);
    writer.plain_key("input_monitoring");
    writer.boolean(input_monitoring);
    writer.plain_key("screen_recording");
    writer.boolean(screen_recording);
    writer.end_object();
    return JsonText{std::move(out)};
}

// This desktop has no permission to ask for: the answer is the trust as it is.
asio::awaitable<Answer<bool>> request_accessibility(const CommandContext& context,
                                                    std::shared_ptr<platform::Platform> platform) {
    co_return co_await off_the_workers(context.app, [&] {
        return ask_on_main_thread(
            context.app,
            [&platform] {
                const bool trusted = platform->prompt_input_trust();
                log_accessibility_trust_change(trusted);
                return trusted;
            },
            "Failed to prompt accessibility permissions: ");
    });
}

// This desktop keeps no stored permission decision, so there is no tool to run and nothing to reset.
Answer<void> reset_accessibility_permissions(const CommandContext&) {
    logging::info(permissions_target,
                  "Nothing to reset: this desktop keeps no accessibility permission decision for {}",
                  app_identifier);
    return {};
}

// The intent-recording switch ----------------------------------------------------------------------------

const EnvironmentLookup& environment() {
    static const EnvironmentLookup lookup = process_environment;
    return lookup;
}

// What the Preferences chose for finding a click's element, read anew as each playback starts, so that a
// change applies to the next Test or run; the defaults where the file does not read (the store has logged
// why when the page loaded it).
ElementFindSettings element_find_preferences() {
    auto preferences = load_preferences_file(environment(), {});
    if (!preferences) return {};
    return element_find_settings(*preferences);
}

asio::awaitable<Answer<bool>> get_intent_recording(const CommandContext& context) {
    logging::info(lib_target, "Reading intent_recording preference");
    auto work = [] { return read_intent_recording(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    if (!joined) {
        logging::error(lib_target, "Get intent recording task join error: {}", joined.error());
        co_return std::unexpected("Failed to join get intent recording task: " + joined.error());
    }
    co_return *joined;
}

asio::awaitable<Answer<bool>> toggle_intent_recording(const CommandContext& context) {
    logging::info(lib_target, "Toggling intent_recording preference");
    auto work = [] { return toggle_intent_recording_setting(environment()); };
    auto joined = co_await context.app.runtime().run_blocking(std::move(work));
    if (!joined) {
        logging::error(lib_target, "Toggle intent recording task join error: {}", joined.error());
        co_return std::unexpected("Failed to join toggle intent recording task: " + joined.error());
    }
    if (!*joined) {
        logging::error(lib_target, "Failed to toggle intent recording: {}", joined->error());
        co_return std::unexpected(joined->error());
    }
    logging::info(lib_target, "Intent recording toggled to: {}", **joined);
    co_return **joined;
}

}  // namespace

void register_automation_commands(CommandRegistry& registry) {
    registry.add_task("get_automation_status", get_automation_status, manager_state);
    registry.add_task("initialize_automation_engine", initialize_automation_engine, manager_state);
    registry.add_task("restart_automation_engine", restart_automation_engine, manager_state);
    registry.add_task("automation_status", automation_status, manager_state);
    registry.add_task("automation_start", automation_start, manager_state);
    registry.add_task("automation_stop", automation_stop, manager_state);
    registry.add_task("play_macro", play_macro, arg<std::vector<MacroEvent>>("events"), manager_state);
    registry.add_task("cancel_playback", cancel_playback, manager_state);
    registry.add_task("move_mouse", move_mouse_command, arg<double>("x"), arg<double>("y"), manager_state);
    registry.add_task("left_click", left_click_command, arg<std::optional<double>>("x"),
                      arg<std::optional<double>>("y"), manager_state);
    registry.add_task("check_permissions", check_permissions, platform_state);
    registry.add_task("request_accessibility", request_accessibility, platform_state);
    registry.add_task("reset_accessibility_permissions", reset_accessibility_permissions);
    registry.add_task("get_intent_recording", get_intent_recording);
    registry.add_task("toggle_intent_recording", toggle_intent_recording);
}

void create_automation_manager(App& app) {
    auto platform = app.state().get<platform::Platform>();
    if (!platform) {
        platform = std::shared_ptr<platform::Platform>(
            platform::make_unavailable_platform("No desktop services were set up for this process"));
    }
    auto clock = std::make_shared<platform::SteadyClock>();
    auto steps = smart_steps(app.state().get<platform::Accessibility>(), clock, getpid());
    EngineServices services{platform,
                            clock,
                            std::move(steps.click),
                            std::move(steps.typing),
                            std::move(steps.scroll),
                            std::move(steps.naming),
                            element_find_preferences};
    app.state().manage(std::make_shared<Manager>(std::move(services)));
    app.state().manage(std::make_shared<InputTrustQuery>(
        InputTrustQuery{[&app, platform] { return query_accessibility_on_main_thread(app, *platform); }}));
}

std::expected<bool, std::string> query_accessibility_on_main_thread(App& app, platform::Platform& platform) {
    return ask_on_main_thread(
        app,
        [&platform] {
            const bool trusted = platform.is_input_trusted();
            log_accessibility_trust_change(trusted);
            return trusted;
        },
        "Failed to check accessibility status: ");
}

shell::ShellResult emit_automation_result(App& app, std::string_view event, const AutomationResult& result) {
    return app.emit(event, automation_result_to_value(result));
}

}  // namespace pelliquart::automation
