#include "app/quit_steps.h"

#include "automation/manager.h"
#include "automation/recording.h"
#include "keep_awake/keep_awake_manager.h"
#include "platform/platform.h"
#include "runs/run_manager.h"

namespace pelliquart {

void stop_input_on_quit(App& app) {
    // At the sender first: whatever else is still under way (a pointer command on a worker, a key press half
    // done) posts nothing from here on.
    if (auto platform = app.state().get<platform::Platform>()) platform->close_input();
    if (auto engine = app.state().get<automation::Manager>()) engine->close_input();
    if (auto runs = app.state().get<runs::RunManager>()) (void)runs->stop_run();
    if (auto keep_awake = app.state().get<keep_awake::KeepAwakeManager>()) keep_awake->stop_for_exit();
}

void end_recording_on_quit(App& app) {
    if (auto engine = app.state().get<automation::Manager>()) automation::end_recording_for_exit(*engine);
}

}  // namespace pelliquart
