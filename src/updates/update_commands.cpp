#include "updates/update_commands.h"

#include <fmt/format.h>

#include "config/build_settings.h"
#include "updates/update_check.h"

namespace pelliquart::updates {
namespace {

// The shipped application asks only the maker's site, with the system's certificate authorities.
UpdateSite maker_site() {
    return {fmt::format("https://{}", build_settings::maker_site), {}};
}

asio::awaitable<std::expected<UpdateCheckResult, std::string>> check(const CommandContext& context) {
    const std::string version(build_settings::version);
    // The request may take its whole time limit; it waits on a thread of its own, never on a worker, and
    // quitting does not wait for it.
    // A named work object moved in: g++ 12 destroys a temporary closure in a co_await expression twice.
    auto work = [site = maker_site(), version] { return check_for_updates(site, version); };
    auto checked = co_await context.app.runtime().run_on_own_thread(std::move(work), AtExit::Abandon);
    if (checked) co_return std::move(*checked);
    // The check itself never fails: a thread that could not run it is one more failed request.
    co_return UpdateCheckResult{version, std::nullopt, false, maker_site().base_address + "/download",
                                "Request failed: " + checked.error()};
}

}  // namespace

void register_update_commands(CommandRegistry& registry) {
    registry.add_task("check_for_updates", check);
}

}  // namespace pelliquart::updates
