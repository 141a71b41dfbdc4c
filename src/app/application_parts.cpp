#include "app/application_parts.h"

#include "app/quit_steps.h"
#include "log/log.h"

namespace pelliquart {

std::size_t end_after_event_loop(ApplicationParts& parts, const Dispatcher& dispatcher,
                                 std::chrono::steady_clock::time_point saves_deadline) {
    end_recording_on_quit(parts.app);
    // A save the page sent before the quit is the user's work: every accepted save runs to its end, in order,
    // before the pools stop.
    if (!dispatcher.finish_calls_in_arrival_order(saves_deadline))
        logging::error(lib_target, "Quitting before every accepted save had ended");
    // Command tasks end before the shell they use goes away; an update check or a reveal is not waited for.
    return parts.runtime.shutdown_for_exit();
}

}  // namespace pelliquart
