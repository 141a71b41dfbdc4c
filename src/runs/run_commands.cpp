/*
 * Wires runs into the application. create_run_manager gathers the run manager's services from the
 * automation engine, an outbox and a steady clock, then registers the manager as managed state.
 * register_run_commands exposes five commands, and each one forwards to that manager. Posts from a
 * run pass through the outbox, which sends events to the window shell and notifications through
 * the notifier. Without an engine the manager is still built, but every play fails with a fixed
 * message.
 */
#include "runs/run_commands.h"

#include <chrono>
#include <memory>
#include <utility>

#include "automation/manager.h"
#include "automation/stop_key.h"
#include "log/log.h"
#include "notifications/notifications.h"
#include "runs/engine_playback.h"
#include "runs/run_clock.h"
#include "runs/run_manager.h"
#include "runs/run_outbox.h"

namespace pelliquart::runs {
namespace {

template <class T>
using Answer = std::expected<T, std::string>;

// Posts reach the pages and the notification service from the outbox's thread. Only the shell and the
// notifier are kept, so that posts still queued when the application's state is torn down find them.
std::shared_ptr<RunOutbox> make_outbox(App& app) {
    // The emitter below captures the shell by reference, so the shell must outlive every post the
    // outbox still delivers.
    shell::WindowShell& shell = app.shell();
    std::shared_ptr<shell::Notifier> notifier = app.desktop().notifier;
    shell::Emitter emit = [&shell](std::string_view event, std::string_view payload) {
        return shell.emit(event, payload);
    };
    // Event posts go to the shell with the post's name and text. Every other kind becomes a native
    // notification titled by the name, with the text as its body. The results of emit and send are
    // ignored.
    return std::make_shared<RunOutbox>([emit, notifier](const RunPost& post) {
        if (post.kind == RunPost::Kind::Event) {
            (void)emit(post.name, post.text);
            return;
        }
        (void)notifications::send_notification(notifier.get(), emit, post.name, post.text);
    });
}

}  // namespace

void create_run_manager(App& app) {
    auto engine = app.state().get<automation::Manager>();
    auto outbox = make_outbox(app);
    RunServices services;
    services.clock = std::make_shared<SteadyRunClock>();
    // Cancel, start refusal and stop key watching are set only when the engine is managed;
    // otherwise they stay empty in the services.
    if (engine) {
        services.play = play_with_engine(engine);
        services.cancel_playback = cancel_engine_playback(engine);
        // Refused as a playback is, before its countdown starts.
        services.start_refusal = [engine]() -> std::optional<std::string> {
            // Either the recording flag or the Recording state blocks the start; nullopt lets the
            // run go on.
            const auto status = engine->status_snapshot();
            if (status.recording || status.state == automation::AutomationStatus::Recording)
                return std::string(automation::playback_while_recording_text);
            return std::nullopt;
        };
        services.watch_stop_key = [engine](std::function<void()> on_stop) -> std::shared_ptr<void> {
            auto watcher = automation::StopKeyWatcher::start(engine->platform(), std::move(on_stop));
            // A watcher that fails to start only logs a warning and returns null, so the run goes
            // on without the stop key.
            if (!watcher) {
                logging::warn(run_target, "Stop key not watched during the run: {}", watcher.error());
                return nullptr;
            }
            // Returned as an opaque shared pointer; whoever holds it keeps the watcher alive.
            return std::shared_ptr<automation::StopKeyWatcher>(std::move(*watcher));
        };
    } else {
        logging::error(run_target, "The automation engine is not managed: runs cannot play");
        services.play = [](std::vector<MacroEvent>, automation::PauseFlag, automation::PlaybackCallbacks) {
            return std::expected<void, std::string>(
                std::unexpected(std::string("The automation engine is not available")));
        };
    }
    // Each post is queued on the outbox, so the run's own thread never calls the shell or the
    // notifier directly.
    services.post = [outbox](RunPost post) { outbox->post(std::move(post)); };
    app.state().manage(std::make_shared<RunManager>(std::move(services)));
}

void register_run_commands(CommandRegistry& registry) {
    // Shared by all five commands to hand each of them the managed run manager.
    const auto run_manager = state<RunManager>("runManager");
    registry.add_task(
        "start_run",
        [](const CommandContext&, std::shared_ptr<RunManager> manager, RunStartRequest request) {
            return manager->start_run(std::move(request));
        },
        run_manager, arg<RunStartRequest>("request"));
    registry.add_task(
        "pause_run",
        [](const CommandContext&, std::shared_ptr<RunManager> manager) { return manager->pause_run(); },
        run_manager);
    // The answer waits for the entry that plays, looking every 10 ms without holding a worker; a run time
    // that shuts down drops the wait.
    registry.add_task(
        "resume_run",
        [](const CommandContext&, std::shared_ptr<RunManager> manager) -> asio::awaitable<Answer<RunStatus>> {
            // An error from begin_resume is the answer at once; its value names the entry to wait
            // on and is passed to finish_resume.
            auto resumed = manager->begin_resume();
            if (!resumed) co_return std::unexpected(std::move(resumed.error()));
            while (manager->entry_still_playing(*resumed))
                co_await Runtime::sleep_for(std::chrono::milliseconds(10));
            // Built only after the entry that was playing has finished, so the status reflects the
            // resumed run.
            co_return manager->finish_resume(*resumed);
        },
        run_manager);
    registry.add_task(
        "stop_run",
        [](const CommandContext&, std::shared_ptr<RunManager> manager) -> Answer<RunStatus> {
            return manager->stop_run();
        },
        run_manager);
    registry.add_task(
        "get_run_status",
        [](const CommandContext&, std::shared_ptr<RunManager> manager) -> Answer<RunStatus> {
            return manager->get_run_status();
        },
        run_manager);
}

}  // namespace pelliquart::runs
