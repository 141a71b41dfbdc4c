// The tray icon and its menu: created at set-up, brought to the recording state and back by the recording
// commands, and the handlers of its menu and icon. The tray state is read and written only here.
#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "app/app.h"
#include "shell/menu.h"
#include "shell/tray.h"
#include "tray/recording_stop.h"

namespace pelliquart::tray {

inline constexpr std::string_view tray_target = "pelliquart_lib::tray";
inline constexpr std::string_view tray_id = "pelliquart-tray";

// Registers the tray state (not recording), creates the icon with its menu and icon handler, then adds the
// tray's menu listener. The error is the shell's; the caller words it.
std::expected<void, std::string> install_tray(App& app, StopRecording stop);

// Brings the tray to the state. Only the call that changes the flag redraws; the flag keeps its new value
// even when the redraw fails or the icon is missing (then a warning, and success).
shell::ShellResult update_tray_recording_state(App& app, bool recording);

// The recording commands' calls: a failure is logged as a warning and goes no further.
void update_tray_after_recording_start(App& app);
void update_tray_after_recording_stop(App& app);

void handle_tray_menu_event(App& app, const shell::MenuEvent& event, const StopRecording& stop);
void handle_tray_icon_event(App& app, const shell::TrayIconEvent& event);

// Shows the window "main" and gives it the focus; nothing when it does not exist, failures ignored.
void show_main_window_from_tray(App& app);

// The task behind "Stop Recording": the pages learn of a stop only through "recording_stopped".
asio::awaitable<void> stop_recording_from_tray(App& app, StopRecording stop);

}  // namespace pelliquart::tray
