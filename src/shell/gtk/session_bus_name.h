// The application's well-known name on the session bus, asked for once at start without queueing and held
// until the process ends, and a small interface of the holder's own beside its actions (interface
// "<identifier>.RunningCopy", method Present(u user_time)) through which another process asks it to bring its
// window forward. Every call waits a bounded time; nothing here knows what the window is or when to refuse.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/bus_name.h"

namespace pelliquart::shell {

// "<identifier>.RunningCopy": the interface of the present request.
std::string running_copy_interface(std::string_view identifier);

class SessionBusName {
  public:
    // `identifier` is the name, and (as a path, see action_object_path) where the present request is served.
    explicit SessionBusName(std::string identifier);
    // Stops serving, and lets go of the name when this process holds it.
    ~SessionBusName();
    SessionBusName(const SessionBusName&) = delete;
    SessionBusName& operator=(const SessionBusName&) = delete;

    // Connects to the session bus (once) and asks for the name, waiting at most `limit` for each.
    NameAnswer request(std::chrono::milliseconds limit);

    // Asks the name's holder to bring its window forward for the user's action at `user_time` (an X server
    // timestamp; 0: the holder takes its own now), waiting at most `limit` for its answer.
    PresentAnswer ask_holder_to_present(std::uint32_t user_time, std::chrono::milliseconds limit);

    // The connection that `request` made; null before, or without a bus. The caller may export on it.
    GDBusConnection* connection() const { return connection_; }

    // Serves the present request on the calling thread's main context until stop_serving or the end:
    // `present` answers whether the window came forward, and a false is a refusal for the caller.
    void serve_present(std::function<bool(std::uint32_t user_time)> present);
    void stop_serving();

  private:
    std::string identifier_;
    std::string object_path_;
    std::string interface_;
    GDBusConnection* connection_ = nullptr;
    bool owned_ = false;
    GDBusNodeInfo* introspection_ = nullptr;
    guint registration_ = 0;
    std::function<bool(std::uint32_t)> present_;
};

// The X server time of the user's action that launched this process, as its start-up notification tells
// it; 0 when it does not. GTK must have opened the display.
std::uint32_t launch_user_time();

// Ends the desktop's launch feedback (a busy pointer) for a process that ends without showing a window.
void launch_complete();

}  // namespace pelliquart::shell
