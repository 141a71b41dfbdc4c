// The application menu as a GTK menu bar at the top of the main window (this desktop has no global menu bar).
// Own items are actions of the application's action map when one is given, so that they can also be
// activated over the session bus; every activation goes to the application's menu listeners. The Quit item is
// the action "quit" there.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/menu.h"

namespace pelliquart::shell {

inline constexpr const char* quit_action_name = "quit";

struct GtkMenuBarWiring {
    // Puts the menu bar and its accelerator group into the main window, replacing a bar placed before. Called
    // on the main thread; the shell decides where the bar goes.
    std::function<ShellResult(GtkWidget* menu_bar, GtkAccelGroup* accelerators)> place;
    // The application's action map (one exported on the session bus), or null. Each own item becomes the
    // action of its id.
    GActionMap* actions = nullptr;
    // The standard items' native behaviour.
    std::function<void()> hide_application;
    std::function<void(int status)> exit_application;
    // Told once the Quit action is in `actions`, with it, so that a quit call over the bus can be recognised
    // as one while the action is enabled.
    std::function<void(GAction*)> quit_action_added;
};

class GtkMenuBarHost final : public MenuHost {
  public:
    GtkMenuBarHost(std::shared_ptr<MenuEvents> events, GtkMenuBarWiring wiring);
    ~GtkMenuBarHost() override;
    GtkMenuBarHost(const GtkMenuBarHost&) = delete;
    GtkMenuBarHost& operator=(const GtkMenuBarHost&) = delete;

    ShellResult install_app_menu(const MenuBar& menu) override;

  private:
    std::shared_ptr<MenuEvents> events_;
    GtkMenuBarWiring wiring_;
};

}  // namespace pelliquart::shell
