// The page commands of the notifications: "send_native_notification".
#pragma once

#include "app/command_registry.h"

namespace pelliquart::notifications {

void register_notification_commands(CommandRegistry& registry);

}  // namespace pelliquart::notifications
