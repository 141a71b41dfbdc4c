#include "app/quit_steps.h"

#include "automation/manager.h"
#include "automation/recording.h"
#include "keep_awake/keep_awake_manager.h"
#include "log/log.h"
#include "runs/run_manager.h"

namespace pelliquart {

void stop_input_on_quit(App& app) {
    if (auto engine = app.state().get<automation::Manager>()) engine->close_input();
    if (auto runs = app.state().get<runs::RunManager>()) (void)runs->stop_run();
    if (auto keep_awake = app.state().get<keep_awake::KeepAwakeManager>();
        keep_awake && keep_awake->status().active) {
        if (auto stopped = keep_awake->stop(); !stopped)
            logging::warn(lib_target, "Keep-awake not stopped cleanly on quit: {}", stopped.error());
    }
}

void end_recording_on_quit(App& app) {
    if (auto engine = app.state().get<automation::Manager>()) automation::end_recording_for_exit(*engine);
}

}  // namespace pelliquart
