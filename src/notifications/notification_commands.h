// The notifications' part of the application: the page command "send_native_notification" and the
// permission state that set-up logs.
#pragma once

#include <string>

#include "commands/command_registry.h"

namespace pelliquart::notifications {

void register_notification_commands(CommandRegistry& registry);

// The permission state of the application's notifier.
std::string app_notification_permission(App& app);

}  // namespace pelliquart::notifications
