// Keep-awake's part of the application: the manager built at set-up over the desktop's services, and its
// three page commands.
#pragma once

#include "commands/app.h"
#include "commands/command_registry.h"

namespace pelliquart::keep_awake {

void register_keep_awake_commands(CommandRegistry& registry);

// Builds the manager over the platform that the application manages and registers it as managed state.
void create_keep_awake_manager(App& app);

}  // namespace pelliquart::keep_awake
