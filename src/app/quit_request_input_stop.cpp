#include "app/quit_request_input_stop.h"

#include "automation/manager.h"
#include "platform/input_stop.h"
#include "runs/run_manager.h"

namespace pelliquart {

void stop_input_for_quit_request(App& app) {
    // The hold first: from here on no source posts, whatever it is doing.
    platform::hold_input_for_quit_request();
    // A playback ends for good, not only while the hold lasts.
    if (auto engine = app.state().get<automation::Manager>()) engine->cancel_playback();
    if (auto runs = app.state().get<runs::RunManager>()) (void)runs->stop_run();
}

void resume_input_after_kept_quit() {
    platform::end_input_hold_for_quit_request();
}

}  // namespace pelliquart
