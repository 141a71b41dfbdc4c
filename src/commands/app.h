// The application handle that set-up and command bodies receive: the window shell, the run time and the
// managed state, with the application's identity.
#pragma once

#include <string_view>

#include "commands/managed_state.h"
#include "log/lib_target.h"
#include "runtime/runtime.h"
#include "shell/desktop.h"
#include "shell/emitter.h"
#include "shell/shell.h"

namespace pelliquart {

inline constexpr std::string_view product_name = "Pelliquart";
inline constexpr std::string_view app_identifier = "com.pelliquart.app";

class App {
  public:
    App(shell::WindowShell& shell, Runtime& runtime) : shell_(shell), runtime_(runtime) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    shell::WindowShell& shell() const { return shell_; }
    Runtime& runtime() const { return runtime_; }
    ManagedState& state() { return state_; }
    const ManagedState& state() const { return state_; }

    // Sends an event to every window; `payload_json` is one complete JSON text.
    shell::ShellResult emit(std::string_view event, std::string_view payload_json) {
        return shell_.emit(event, payload_json);
    }
    // The same, for code that takes only an emitter; valid while the application lives.
    shell::Emitter emitter() {
        return [this](std::string_view event, std::string_view payload_json) {
            return emit(event, payload_json);
        };
    }

    // The menu bar, tray, notifications and exit of the shell that runs the application; given once, before
    // set-up. A member left empty is a facility that this shell lacks.
    void set_desktop(shell::DesktopServices desktop) { desktop_ = std::move(desktop); }
    const shell::DesktopServices& desktop() const { return desktop_; }

  private:
    shell::WindowShell& shell_;
    Runtime& runtime_;
    ManagedState state_;
    shell::DesktopServices desktop_;
};

}  // namespace pelliquart
