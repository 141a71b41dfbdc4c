// Menus as the shell shows them: the description of the application's menu bar, the host that installs it,
// and the one channel through which every click on any menu item of the application reaches its listeners.
// Knows nothing of the system that runs inside the shell.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace pelliquart::shell {

enum class MenuItemKind {
    Own,        // an item of the application's own: its clicks carry its id to the menu listeners
    Separator,  // a line between groups
    Hide,       // standard: hides the application's windows
    Quit,       // standard: ends the application with status 0
};

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Own;
    std::string id;     // own items only
    std::string title;  // none for a separator
    // In the menu library's notation, for example "CmdOrCtrl+,"; empty for none. CmdOrCtrl is Control here.
    std::string accelerator;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct MenuBar {
    std::vector<Submenu> submenus;
    friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

// A click on a menu item, of the application menu or of the tray menu.
struct MenuEvent {
    std::string id;
    friend bool operator==(const MenuEvent&, const MenuEvent&) = default;
};

// "MenuEvent { id: \"check-updates\" }": the form that log lines show.
std::string debug_form(const MenuEvent& event);

using MenuListener = std::function<void(const MenuEvent&)>;

// Every menu click of the application goes to every listener, in the order they were added; each listener
// ignores the ids that are not its own. Hosts deliver on the main thread.
class MenuEvents {
  public:
    void add_listener(MenuListener listener);
    void deliver(const MenuEvent& event) const;

  private:
    mutable std::mutex mutex_;
    std::vector<MenuListener> listeners_;
};

class MenuHost {
  public:
    virtual ~MenuHost() = default;
    // Installs the menu bar as the application's menu, replacing any menu installed before. Main thread.
    virtual ShellResult install_app_menu(const MenuBar& menu) = 0;
};

}  // namespace pelliquart::shell
