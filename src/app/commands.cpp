// Each subsystem adds one line here when its commands join the application.
#include "app/commands.h"

#include "app/core_commands.h"
#include "app/store_commands.h"
#include "app/window_commands.h"
#include "automation/automation_commands.h"
#include "notifications/notification_commands.h"

namespace pelliquart {

CommandRegistry build_command_registry() {
    CommandRegistry registry;
    register_core_commands(registry);
    register_store_commands(registry);
    register_window_commands(registry);
    notifications::register_notification_commands(registry);
    automation::register_automation_commands(registry);
    return registry;
}

}  // namespace pelliquart
