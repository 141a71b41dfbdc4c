// The four commands that run inline on the main thread: greet, get_device_name, frontend_log and
// log_update_check. Text that a page sends is escaped before it reaches a log line.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart {

void register_core_commands(CommandRegistry& registry);

}  // namespace pelliquart
