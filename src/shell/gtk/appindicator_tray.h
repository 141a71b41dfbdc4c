// The tray as a StatusNotifier indicator (Ayatana AppIndicator). The indicator takes its icons as files by
// name, so each image is written once as a PNG named after its content into a private folder; the indicator
// reports no clicks on the icon itself, and its secondary activation (a middle click) runs the menu's first
// item.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_dirs.h"
#include "shell/menu.h"
#include "shell/tray.h"

namespace pelliquart::shell {

// $XDG_RUNTIME_DIR/<identifier> when the runtime folder is known, else a fresh private folder under the
// temporary folder; mode 0700, also when it was there before with looser modes. Icon files get mode 0600.
std::expected<std::filesystem::path, std::string> tray_icon_folder(
    std::string_view identifier, const Environment& environment = process_environment);

// The file name under which an image is written: the same image always gets the same name, different images
// different names.
std::string tray_icon_file_name(std::string_view icon_id, const RgbaImage& image);

// The menu entry that quits the application, for a watch of quit calls: told the bus id that a panel's click
// on it carries, whenever the menu is set.
struct TrayQuitEntry {
    std::string item_id;
    std::function<void(std::string menu_path, std::int32_t bus_id)> exported;
};

class AppIndicatorTray final : public TrayHost {
  public:
    AppIndicatorTray(std::shared_ptr<MenuEvents> events, std::filesystem::path icon_folder,
                     TrayQuitEntry quit_entry = {});
    ~AppIndicatorTray() override;
    AppIndicatorTray(const AppIndicatorTray&) = delete;
    AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

    // Main thread.
    ShellResult create_icon(const std::string& id, const RgbaImage& image, const TrayMenu& menu,
                            TrayIconHandler handler) override;
    bool has_icon(std::string_view id) const override;
    ShellResult set_icon_image(std::string_view id, const RgbaImage& image) override;
    ShellResult set_icon_menu(std::string_view id, const TrayMenu& menu) override;

    // The file that the icon shows now, for tests and diagnostics.
    std::expected<std::filesystem::path, std::string> icon_file(std::string_view id) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pelliquart::shell
