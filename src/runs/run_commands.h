// The runs' part of the application: the run manager built at set-up over the automation engine, the window
// shell's events and the native notifications, and the five run commands.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart::runs {

// Builds the run manager and registers it as managed state. The automation engine's manager is taken from
// managed state, so it is built first.
void create_run_manager(App& app);

void register_run_commands(CommandRegistry& registry);

}  // namespace pelliquart::runs
