// The diagnostics' page commands.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart::diagnostics {

void register_diagnostics_commands(CommandRegistry& registry);

}  // namespace pelliquart::diagnostics
