/*
 * Records what the desktop facilities are given instead of showing it: each class keeps its latest
 * state under its own mutex, and the accessors return copies, so a reader on another thread gets a
 * consistent snapshot. HeadlessDesktop creates one of each and hands them out as DesktopServices,
 * whose exit callback only records the first status it gets.
 */
#include "shell/headless/headless_desktop.h"

#include <fmt/format.h>

namespace pelliquart::shell {

ShellResult HeadlessMenuHost::install_app_menu(const MenuBar& menu) {
    std::lock_guard lock(mutex_);
    // A later install replaces the earlier menu.
    installed_ = menu;
    return {};
}

std::optional<MenuBar> HeadlessMenuHost::installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

ShellResult HeadlessTray::create_icon(const std::string& id, const RgbaImage& image, const TrayMenu& menu,
                                      TrayIconHandler handler) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing icon untouched, so a duplicate id is an error rather than a
    // replacement.
    if (!icons_.try_emplace(id, Icon{image, menu, std::move(handler)}).second)
        return std::unexpected(fmt::format("tray icon {} already exists", id));
    return {};
}

bool HeadlessTray::has_icon(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return icons_.contains(id);
}

ShellResult HeadlessTray::set_icon_image(std::string_view id, const RgbaImage& image) {
    std::lock_guard lock(mutex_);
    // The map's std::less<> comparator lets a string_view look up an entry without building a
    // std::string.
    auto found = icons_.find(id);
    if (found == icons_.end()) return std::unexpected(fmt::format("tray icon {} not found", id));
    found->second.image = image;
    return {};
}

ShellResult HeadlessTray::set_icon_menu(std::string_view id, const TrayMenu& menu) {
    std::lock_guard lock(mutex_);
    auto found = icons_.find(id);
    if (found == icons_.end()) return std::unexpected(fmt::format("tray icon {} not found", id));
    found->second.menu = menu;
    return {};
}

std::optional<HeadlessTray::Icon> HeadlessTray::icon(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto found = icons_.find(id);
    if (found == icons_.end()) return std::nullopt;
    return found->second;
}

void HeadlessNotifier::post(const Notification& notification, PostDone done) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(notification);
    }
    // done is called after the lock is released, so it may post again without deadlocking; it
    // always reports success.
    done({});
}

std::vector<Notification> HeadlessNotifier::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

HeadlessDesktop::HeadlessDesktop()
    : menu_events_(std::make_shared<MenuEvents>()),
      menu_(std::make_shared<HeadlessMenuHost>()),
      tray_(std::make_shared<HeadlessTray>()),
      notifier_(std::make_shared<HeadlessNotifier>()),
      exit_(std::make_shared<ExitRequest>()) {}

DesktopServices HeadlessDesktop::services() const {
    // The lambda captures the shared ExitRequest, so it stays usable after this desktop is gone.
    return {menu_events_, menu_, tray_, notifier_, [exit = exit_](int status) {
                std::lock_guard lock(exit->mutex);
                // Only the first request is kept; later statuses are ignored.
                if (!exit->status) exit->status = status;
            }};
}

std::optional<int> HeadlessDesktop::exit_status() const {
    std::lock_guard lock(exit_->mutex);
    return exit_->status;
}

}  // namespace pelliquart::shell
