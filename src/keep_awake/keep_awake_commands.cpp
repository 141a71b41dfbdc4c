/*
 * Registers the three keep-awake page commands over the manager held in managed state. It also
 * builds that manager at set-up from the application's platform, clocks, random source, event
 * emitter and worker pool. Commands pass the manager's answers through unchanged.
 */
#include "keep_awake/keep_awake_commands.h"

#include "keep_awake/keep_awake_manager.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/unavailable_platform.h"

namespace pelliquart::keep_awake {
namespace {

template <class T>
using Answer = std::expected<T, std::string>;

// The commands take the manager registered under its type; the string is the name the registry
// uses for this state.
const auto manager_state = state<KeepAwakeManager>("state");

// Suspends the coroutine on the runtime's timer rather than blocking a worker for the whole pause.
asio::awaitable<void> sleep_without_a_thread(platform::Clock::Duration duration) {
    co_await Runtime::sleep_for(duration);
}

}  // namespace

void register_keep_awake_commands(CommandRegistry& registry) {
    registry.add_task(
        "start_keep_awake",
        [](const CommandContext&, std::shared_ptr<KeepAwakeManager> manager, KeepAwakeConfig config) {
            // The manager's own answer, such as an already-active refusal, is the command's
            // answer.
            return manager->start(config);
        },
        manager_state, arg<KeepAwakeConfig>("config"));
    registry.add_task(
        "stop_keep_awake",
        [](const CommandContext&, std::shared_ptr<KeepAwakeManager> manager) { return manager->stop(); },
        manager_state);
    registry.add_task(
        "get_keep_awake_status",
        [](const CommandContext&, std::shared_ptr<KeepAwakeManager> manager) -> Answer<JsonText> {
            // The status is written as JSON text and handed back as a JsonText value.
            return JsonText{write_keep_awake_status_json(manager->status())};
        },
        manager_state);
}

void create_keep_awake_manager(App& app) {
    KeepAwakeServices services;
    services.platform = app.state().get<platform::Platform>();
    // Without the desktop's services every movement and assertion fails with the reason, and says so.
    if (!services.platform) {
        // The unavailable platform fails every call with the given reason instead of leaving the
        // manager a null platform.
        services.platform = std::shared_ptr<platform::Platform>(
            platform::make_unavailable_platform("No desktop services were set up for this process"));
    }
    services.clock = std::make_shared<platform::SteadyClock>();
    services.random = thread_random_source();
    services.wall_clock = [] { return std::chrono::system_clock::now(); };
    // The application handle lives as long as the process, and so does the manager.
    services.emit = [&app](std::string_view event, std::string_view payload) {
        (void)app.emit(event, payload);
    };
    services.wait = sleep_without_a_thread;
    services.executor = app.runtime().workers();
    // Managed state keeps the first value of a type, so calling this twice leaves the first
    // manager in place.
    app.state().manage(std::make_shared<KeepAwakeManager>(std::move(services)));
}

}  // namespace pelliquart::keep_awake
