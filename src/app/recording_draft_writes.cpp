#include "app/recording_draft_writes.h"

#include <asio/awaitable.hpp>

#include <memory>

#include "automation/manager.h"
#include "automation/recording.h"
#include "log/log.h"
#include "store/store_commands.h"

namespace pelliquart {
namespace {

asio::awaitable<void> write_every_period(App& app) {
    for (;;) {
        if (co_await Runtime::sleep_for(recording_draft_period)) co_return;
        if (!unsaved_recording(app).recording()) continue;
        // Storage work, and a copy of a long recording's list: off the workers that answer the pages.
        auto written = co_await app.runtime().run_blocking([&app]() -> std::expected<bool, std::string> {
            if (!take_recording_so_far(app)) return false;
            return put_aside_unsaved_recording(app);
        });
        if (!written)
            logging::error(lib_target, "Failed to keep the recording under way: {}", written.error());
        else if (!*written)
            logging::error(lib_target, "Failed to keep the recording under way: {}", written->error());
    }
}

}  // namespace

bool take_recording_so_far(App& app) {
    auto& held = unsaved_recording(app);
    if (!held.recording()) return false;
    auto engine = app.state().get<automation::Manager>();
    if (!engine) return false;
    auto so_far = automation::recording_so_far(*engine);
    return so_far && held.keep_recording_so_far(std::move(*so_far));
}

void write_recording_draft_while_recording(App& app) {
    app.runtime().spawn(write_every_period(app));
}

}  // namespace pelliquart
