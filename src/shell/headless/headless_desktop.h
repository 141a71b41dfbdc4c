// Desktop facilities without a desktop: the menu bar, the tray and the notifications keep what they were
// given, so that the harness and the tests boot through the real set-up and can look at the result.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop.h"

namespace pelliquart::shell {

class HeadlessMenuHost final : public MenuHost {
  public:
    ShellResult install_app_menu(const MenuBar& menu) override;
    std::optional<MenuBar> installed() const;

  private:
    mutable std::mutex mutex_;
    std::optional<MenuBar> installed_;
};

class HeadlessTray final : public TrayHost {
  public:
    struct Icon {
        RgbaImage image;
        TrayMenu menu;
        TrayIconHandler handler;
    };

    ShellResult create_icon(const std::string& id, const RgbaImage& image, const TrayMenu& menu,
                            TrayIconHandler handler) override;
    bool has_icon(std::string_view id) const override;
    ShellResult set_icon_image(std::string_view id, const RgbaImage& image) override;
    ShellResult set_icon_menu(std::string_view id, const TrayMenu& menu) override;

    std::optional<Icon> icon(std::string_view id) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Icon, std::less<>> icons_;
};

class HeadlessNotifier final : public Notifier {
  public:
    std::string permission_state() override { return "granted"; }
    void post(const Notification& notification, PostDone done) override;
    std::vector<Notification> posted() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Notification> posted_;
};

// The headless facilities together; an exit request is kept, not acted on.
class HeadlessDesktop {
  public:
    HeadlessDesktop();
    DesktopServices services() const;

    const std::shared_ptr<MenuEvents>& menu_events() const { return menu_events_; }
    const std::shared_ptr<HeadlessMenuHost>& menu() const { return menu_; }
    const std::shared_ptr<HeadlessTray>& tray() const { return tray_; }
    const std::shared_ptr<HeadlessNotifier>& notifier() const { return notifier_; }
    std::optional<int> exit_status() const;

  private:
    std::shared_ptr<MenuEvents> menu_events_;
    std::shared_ptr<HeadlessMenuHost> menu_;
    std::shared_ptr<HeadlessTray> tray_;
    std::shared_ptr<HeadlessNotifier> notifier_;
    struct ExitRequest {
        std::mutex mutex;
        std::optional<int> status;
    };
    std::shared_ptr<ExitRequest> exit_;
};

}  // namespace pelliquart::shell
