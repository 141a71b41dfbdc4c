#include "diagnostics/diagnostics_commands.h"

#include "diagnostics/diagnostics.h"
#include "platform/platform.h"

namespace pelliquart::diagnostics {
namespace {

const auto platform_state = state<platform::Platform>("platform");

std::expected<Json, std::string> get_app_diagnostics(const CommandContext&,
                                                     std::shared_ptr<platform::Platform> platform) {
    return app_diagnostics(*platform, app_identifier);
}

asio::awaitable<std::expected<void, std::string>> reveal(const CommandContext& context,
                                                         std::shared_ptr<platform::Platform> platform) {
    // Asking the file manager over the session bus may wait for the bus to start it: not on a worker.
    // A named work object moved in: g++ 12 destroys a temporary closure in a co_await expression twice.
    auto work = [platform] { return reveal_running_app(*platform); };
    auto revealed = co_await context.app.runtime().run_on_own_thread(std::move(work));
    if (!revealed) co_return std::unexpected("Failed to reveal app in Finder: " + revealed.error());
    co_return std::move(*revealed);
}

}  // namespace

void register_diagnostics_commands(CommandRegistry& registry) {
    registry.add_task("get_app_diagnostics", get_app_diagnostics, platform_state);
    registry.add_task("reveal_running_app_in_finder", reveal, platform_state);
}

}  // namespace pelliquart::diagnostics
