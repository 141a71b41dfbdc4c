// The application menu: its content, its installation at set-up, and its listener, which turns each click on
// an own item into an event for the pages. The standard items act through the shell alone.
#pragma once

#include <expected>
#include <string>

#include "commands/app.h"
#include "shell/menu.h"

namespace pelliquart {

// The standard quit item, "Quit Pelliquart".
shell::MenuItem quit_menu_item();

// The menu bar: "Pelliquart" (About, Check for Updates, Preferences, Hide, Quit) and "View" (the two sidebar
// toggles). The platform's hide-others and show-all items have no counterpart on this desktop.
shell::MenuBar build_app_menu();

// Installs the menu bar as the application's menu, then registers `handle_app_menu_event` as a menu
// listener. The error is the shell's.
std::expected<void, std::string> install_app_menu(App& app);

// Called for every click on any menu item of the application; ignores the ids that are not the menu bar's.
// Never fails: a push that fails is logged.
void handle_app_menu_event(App& app, const shell::MenuEvent& event);

}  // namespace pelliquart
