#include "diagnostics/diagnostics_commands.h"

#include "commands/input_trust.h"
#include "diagnostics/diagnostics.h"
#include "platform/platform.h"

namespace pelliquart::diagnostics {
namespace {

const auto platform_state = state<platform::Platform>("platform");
const auto trust_state = state<InputTrustQuery>("inputTrust");

asio::awaitable<std::expected<Json, std::string>> get_app_diagnostics(
    const CommandContext& context, std::shared_ptr<platform::Platform> platform,
    std::shared_ptr<InputTrustQuery> trust) {
    // The trust is the engine's query, answered by the main thread: waited for on a thread of its own.
    // A named work object moved in: g++ 12 destroys a temporary closure in a co_await expression twice.
    auto work = [platform, trust] { return app_diagnostics(*platform, app_identifier, trust->ask); };
    auto answered = co_await context.app.runtime().run_on_own_thread(std::move(work));
    if (!answered) co_return std::unexpected(std::string("Failed to receive accessibility status"));
    co_return std::move(*answered);
}

asio::awaitable<std::expected<void, std::string>> reveal(const CommandContext& context,
                                                         std::shared_ptr<platform::Platform> platform) {
    // Asking the file manager over the session bus may wait for the bus to start it: not on a worker, and
    // quitting does not wait for it.
    // A named work object moved in: g++ 12 destroys a temporary closure in a co_await expression twice.
    auto work = [platform] { return reveal_running_app(*platform); };
    auto revealed = co_await context.app.runtime().run_on_own_thread(std::move(work), AtExit::Abandon);
    if (!revealed) co_return std::unexpected("Failed to reveal app in Finder: " + revealed.error());
    co_return std::move(*revealed);
}

}  // namespace

void register_diagnostics_commands(CommandRegistry& registry) {
    registry.add_task("get_app_diagnostics", get_app_diagnostics, platform_state, trust_state);
    registry.add_task("reveal_running_app_in_finder", reveal, platform_state);
}

}  // namespace pelliquart::diagnostics
