/*
 * Builds a new tray menu value on each call from the header's id constants; the stop item goes in
 * second only while recording, so quit always stays last, after the separator.
 */
#include "tray/tray_menu.h"

namespace pelliquart::tray {

shell::TrayMenu build_tray_menu(bool recording) {
    using shell::TrayMenuItemKind;
    shell::TrayMenu menu{std::string(tray_menu_id), {}};
    menu.items.push_back({TrayMenuItemKind::Text, std::string(open_item_id), "Open Pelliquart"});
    if (recording)
        menu.items.push_back({TrayMenuItemKind::Text, std::string(stop_item_id), "Stop Recording"});
    menu.items.push_back({TrayMenuItemKind::Separator, {}, {}});
    menu.items.push_back({TrayMenuItemKind::Text, std::string(quit_item_id), "Quit Application"});
    return menu;
}

}  // namespace pelliquart::tray
