// The tray menu's content for each recording state.
#pragma once

#include <string_view>

#include "shell/tray.h"

namespace pelliquart::tray {

inline constexpr std::string_view tray_menu_id = "tray-menu";
inline constexpr std::string_view open_item_id = "open_pelliquart";
inline constexpr std::string_view stop_item_id = "stop_recording";
inline constexpr std::string_view quit_item_id = "quit_application";

// "Open Pelliquart", "Stop Recording" only while recording, a separator, "Quit Application".
shell::TrayMenu build_tray_menu(bool recording);

}  // namespace pelliquart::tray
