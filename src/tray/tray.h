// The tray icon and its menu: created at set-up, brought to the recording state and back by the recording
// commands, and the handlers of its menu and icon. The recording flag is read and written only here.
#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "shell/desktop.h"
#include "shell/menu.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "tray/recording_stop.h"

namespace pelliquart::tray {

inline constexpr std::string_view tray_target = "pelliquart_lib::tray";
inline constexpr std::string_view tray_id = "pelliquart-tray";

// What the tray works with: the windows it shows and tells of a stop, the pool its stop runs on, and the
// desktop's tray, menu clicks and exit.
struct TrayServices {
    shell::WindowShell& shell;
    Runtime& runtime;
    shell::DesktopServices desktop;
    StopRecording stop = stop_without_recorder;
    MenuQuits menu_quits = {};
};

// Shared by the set-up and the recording commands; lives as long as the application, and its handlers hold
// it only by reference, so it must outlive the desktop's event delivery.
class Tray {
  public:
    explicit Tray(TrayServices services) : services_(std::move(services)) {}
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Creates the icon with its menu and icon handler, then adds the tray's menu listener. The error is the
    // shell's; the caller words it.
    std::expected<void, std::string> install();

    bool recording() const { return recording_.load(); }

    // Brings the tray to the state. Only the call that changes the flag redraws; the flag keeps its new value
    // even when the redraw fails or the icon is missing (then a warning, and success).
    shell::ShellResult update_recording_state(bool recording);

    // The recording commands' calls: a failure is logged as a warning and goes no further.
    void update_after_recording_start();
    void update_after_recording_stop();

    void handle_menu_event(const shell::MenuEvent& event);
    void handle_icon_event(const shell::TrayIconEvent& event);

    // Shows the window "main" as it was, raised and focused; nothing when it does not exist, failures
    // ignored.
    void show_main_window();

    // The task behind "Stop Recording", which runs the stop on a thread of its own: the pages learn of a stop
    // only through "recording_stopped".
    asio::awaitable<void> stop_recording();

  private:
    TrayServices services_;
    std::atomic<bool> recording_{false};
};

}  // namespace pelliquart::tray
