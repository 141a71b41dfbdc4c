// Each subsystem adds one line here when its commands join the application.
#include "app/commands.h"

#include "app/unsaved_steps_quit.h"
#include "automation/automation_commands.h"
#include "automation/recording_commands.h"
#include "commands/core_commands.h"
#include "commands/window_commands.h"
#include "diagnostics/diagnostics_commands.h"
#include "keep_awake/keep_awake_commands.h"
#include "notifications/notification_commands.h"
#include "runs/run_commands.h"
#include "store/store_commands.h"
#include "updates/update_commands.h"

namespace pelliquart {

// Returns a new registry by value, so each call yields an independent table. The subsystems add
// their commands to it one after another in the order written below.
CommandRegistry build_command_registry() {
    CommandRegistry registry;
    register_core_commands(registry);
    register_store_commands(registry);
    register_window_commands(registry);
    notifications::register_notification_commands(registry);
    automation::register_automation_commands(registry);
    automation::register_recording_commands(registry);
    runs::register_run_commands(registry);
    updates::register_update_commands(registry);
    diagnostics::register_diagnostics_commands(registry);
    keep_awake::register_keep_awake_commands(registry);
    // The quit-request commands are registered last, after every subsystem's own commands.
    register_quit_request_commands(registry);
    return registry;
}

}  // namespace pelliquart
