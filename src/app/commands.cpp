// Each subsystem adds one line here when its commands join the application.
#include "app/commands.h"

#include "automation/automation_commands.h"
#include "automation/recording_commands.h"
#include "commands/core_commands.h"
#include "commands/window_commands.h"
#include "notifications/notification_commands.h"
#include "store/store_commands.h"

namespace pelliquart {

CommandRegistry build_command_registry() {
    CommandRegistry registry;
    register_core_commands(registry);
    register_store_commands(registry);
    register_window_commands(registry);
    notifications::register_notification_commands(registry);
    automation::register_automation_commands(registry);
    automation::register_recording_commands(registry);
    return registry;
}

}  // namespace pelliquart
