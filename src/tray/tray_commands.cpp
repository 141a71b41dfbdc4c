#include "tray/tray_commands.h"

#include <memory>

namespace pelliquart::tray {

std::expected<void, std::string> install_tray(App& app, StopRecording stop, MenuQuits menu_quits) {
    auto tray = std::make_shared<Tray>(
        TrayServices{app.shell(), app.runtime(), app.desktop(), std::move(stop), std::move(menu_quits)});
    // The tray's handlers refer to the managed one: a second tray would have no owner.
    if (!app.state().manage(tray)) return std::unexpected(std::string("the tray is already installed"));
    return tray->install();
}

}  // namespace pelliquart::tray
