// The application's actions on the session bus: the menu's own items can also be activated from outside the
// process through org.gtk.Actions, at the object path made from the application's identifier, as desktop
// tools expect of a GTK application, on the connection that holds the application's name
// (session_bus_name.h).
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace pelliquart::shell {

// "com.example.app" -> "/com/example/app"; characters a path element cannot hold become '_'.
std::string action_object_path(std::string_view identifier);

class SessionBusActions {
  public:
    // Construct on the main thread: activations arrive on its main context. Without a connection (no session
    // bus) the actions are only the menu's.
    SessionBusActions(std::string_view identifier, GDBusConnection* connection);
    ~SessionBusActions();
    SessionBusActions(const SessionBusActions&) = delete;
    SessionBusActions& operator=(const SessionBusActions&) = delete;

    // The map the menu adds its actions to; exported as it grows.
    GActionMap* actions() const { return G_ACTION_MAP(group_); }

  private:
    GSimpleActionGroup* group_ = nullptr;
    std::string object_path_;
    GDBusConnection* connection_ = nullptr;
    guint export_id_ = 0;
};

}  // namespace pelliquart::shell
