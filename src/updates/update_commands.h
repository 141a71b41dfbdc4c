// The update check's page command, against the maker's site that the build names.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart::updates {

void register_update_commands(CommandRegistry& registry);

}  // namespace pelliquart::updates
