// The whole command table of this build, gathered from each subsystem's registration function.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart {

CommandRegistry build_command_registry();

}  // namespace pelliquart
