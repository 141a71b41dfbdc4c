// The page commands that show, hide, focus, close and move the application's windows, found by label through
// the window shell.
#pragma once

#include "commands/command_registry.h"

namespace pelliquart {

inline constexpr std::string_view mini_player_toggled_off_event = "mini-player-toggled-off";

void register_window_commands(CommandRegistry& registry);

}  // namespace pelliquart
