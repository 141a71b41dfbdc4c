// The tray's part of the application: the set-up step that builds the tray and shares it as managed state,
// where the recording commands take it.
#pragma once

#include <expected>
#include <string>

#include "commands/app.h"
#include "tray/tray.h"

namespace pelliquart::tray {

// Builds the tray on the application's shell, run time and desktop, registers it as managed state, then
// creates its icon and menu listener. The error is the shell's; the caller words it.
std::expected<void, std::string> install_tray(App& app, StopRecording stop, MenuQuits menu_quits = {});

}  // namespace pelliquart::tray
