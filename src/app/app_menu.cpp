/*
 * Describes the menu bar as plain data for the shell and maps clicks back to events for the pages.
 * build_app_menu assembles the two submenus from small item helpers, install_app_menu hands that
 * bar to the desktop's menu and only then registers a listener that forwards to
 * handle_app_menu_event. The own_items table links each own item's id to its log line and event
 * name, so an own item added to the bar needs a matching row there, or its clicks end up logged as
 * unhandled.
 */
#include "app/app_menu.h"

#include <array>
#include <string_view>

#include "log/log.h"

namespace pelliquart {
namespace {

// One row per own item: the id the shell reports on a click, the info line logged for it, and the
// event name sent to the pages.
struct OwnItem {
    std::string_view id;
    std::string_view clicked_line;
    std::string_view event;
};

constexpr std::array<OwnItem, 5> own_items = {{
    {"about", "About menu item clicked", "menu-about"},
    {"check-updates", "Check for Updates menu item clicked", "menu-check-updates"},
    {"preferences", "Preferences menu item clicked", "menu-preferences"},
    {"toggle-left-sidebar", "Toggle Left Sidebar menu item clicked", "menu-toggle-left-sidebar"},
    {"toggle-right-sidebar", "Toggle Right Sidebar menu item clicked", "menu-toggle-right-sidebar"},
}};

// Shapes the shell item with its kind first and an empty accelerator by default. The standard
// kinds (Hide, Quit) carry no id because the shell acts on them itself.
shell::MenuItem own(std::string id, std::string title, std::string accelerator = {}) {
    return {shell::MenuItemKind::Own, std::move(id), std::move(title), std::move(accelerator)};
}

shell::MenuItem separator() {
    return {shell::MenuItemKind::Separator, {}, {}, {}};
}

}  // namespace

shell::MenuItem quit_menu_item() {
    return {shell::MenuItemKind::Quit, {}, "Quit Pelliquart", {}};
}

shell::MenuBar build_app_menu() {
    shell::Submenu application{"Pelliquart",
                               {
                                   own("about", "About Pelliquart"),
                                   separator(),
                                   own("check-updates", "Check for Updates..."),
                                   separator(),
                                   own("preferences", "Preferences...", "CmdOrCtrl+,"),
                                   separator(),
                                   {shell::MenuItemKind::Hide, {}, "Hide Pelliquart", {}},
                                   separator(),
                                   quit_menu_item(),
                               }};
    shell::Submenu view{"View",
                        {
                            own("toggle-left-sidebar", "Toggle Left Sidebar", "CmdOrCtrl+1"),
                            own("toggle-right-sidebar", "Toggle Right Sidebar", "CmdOrCtrl+2"),
                        }};
    return {{std::move(application), std::move(view)}};
}

std::expected<void, std::string> install_app_menu(App& app) {
    const auto& desktop = app.desktop();
    // Both the menu and its event source are required. Without either, nothing is installed and no
    // listener is added.
    if (!desktop.menu || !desktop.menu_events)
        return std::unexpected(std::string("the window shell has no application menu"));
    auto installed = desktop.menu->install_app_menu(build_app_menu());
    // When the shell refuses the bar, its error is returned as is and no listener is registered.
    if (!installed) return installed;
    desktop.menu_events->add_listener(
        [&app](const shell::MenuEvent& event) { handle_app_menu_event(app, event); });
    return {};
}

void handle_app_menu_event(App& app, const shell::MenuEvent& event) {
    logging::debug(lib_target, "Menu event received: {}", shell::debug_form(event));
    // Linear scan of the five rows; a click on an id with no row falls through to the "Unhandled"
    // debug line below.
    for (const auto& item : own_items) {
        if (event.id != item.id) continue;
        logging::info(lib_target, "{}", item.clicked_line);
        // The event carries the JSON literal null as payload. Either branch returns, so each click
        // logs exactly one outcome.
        auto emitted = app.emit(item.event, "null");
        if (!emitted) {
            logging::error(lib_target, "Failed to emit {} event: {}", item.event, emitted.error());
            return;
        }
        logging::debug(lib_target, "Successfully emitted {} event", item.event);
        return;
    }
    logging::debug(lib_target, "Unhandled menu event: {}", shell::debug_form(event));
}

}  // namespace pelliquart
