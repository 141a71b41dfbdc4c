// Sees the user's quit arrive over the session bus (the menu's Quit action, or a click on the tray menu's
// quit entry as a panel sends it) on the bus's own worker thread, before the main thread dispatches the call:
// a busy main thread may get to it only much later, and the hook must not wait for that. It only looks: every
// message goes on unchanged, and the main thread still handles the call as before. Only a call that the main
// thread will take as a quit counts: one that GTK refuses (a parameter given to the parameterless action, the
// action disabled) quits nothing and must hold nothing.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelliquart::shell {

// What counts as a quit call, as the watch knows it at the moment.
struct QuitCallTargets {
    std::string_view actions_path;  // where the application's actions are exported
    bool quit_action = false;       // the menu's Quit action is there and enabled
    std::string_view tray_menu_path;
    std::int32_t tray_quit_item = -1;  // the bus id of the tray menu's quit entry; -1: none
};

// Whether the message is an incoming call that quits: an activation of the action "quit" with no parameter,
// or a click on the tray's quit entry, alone or in a group of events.
bool is_quit_call(GDBusMessage* message, bool incoming, const QuitCallTargets& targets);

class QuitCallWatch {
  public:
    // `on_quit_call` runs on the bus's worker thread, once for each quit call: it must be quick, thread-safe
    // and never wait for the main thread. Construct on the main thread; the session bus is reached without
    // blocking.
    QuitCallWatch(std::string actions_path, std::function<void()> on_quit_call);
    // No call of the hook is under way or follows once it has returned.
    ~QuitCallWatch();
    QuitCallWatch(const QuitCallWatch&) = delete;
    QuitCallWatch& operator=(const QuitCallWatch&) = delete;

    // The menu's Quit action is exported: before, an activation of it would find no action and quit nothing.
    // From then on its calls count while it is enabled. Main thread.
    void quit_action_added(GAction* action);
    // The tray menu exported at `menu_path` has its quit entry under the bus id `item`.
    void tray_quit_entry(std::string menu_path, std::int32_t item);

    struct State;

  private:
    std::shared_ptr<State> state_;
    GCancellable* cancellable_ = nullptr;
};

}  // namespace pelliquart::shell
