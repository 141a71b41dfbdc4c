// The X connection through which this process synthesises input, shared by every event source of one
// platform. Its client is the one whose fake-input requests the capture recognises as the application's own.
#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/x11/event_translation.h"

namespace pelliquart::platform::x11 {

struct XConnection {
    XConnection() = default;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection();

    std::string display_name;
    Display* display = nullptr;
    std::mutex mutex;          // held around every use of `display`
    Window client_marker = 0;  // a window of this connection; its id names the connection's client to RECORD
    int xtest_major = 0;       // 0 when the display lacks XTEST
    bool has_record = false;
    ModifierMasks masks;
    int screen_width = 0;
    int screen_height = 0;
    // Input synthesis, under `mutex`: what this process's sources hold down now, and whether the application
    // has quit, after which nothing more is posted.
    std::vector<KeyCode> held_keys;
    std::vector<unsigned int> held_buttons;
    bool input_closed = false;
};

// Opens a connection; errors of its requests are kept for `take_x_error` instead of ending the process.
std::expected<Display*, std::string> open_display(const std::string& display_name);
std::expected<std::shared_ptr<XConnection>, std::string> open_poster_connection(
    const std::string& display_name);

// The code of the first X error on `display` since the last call (0 for none); call after XSync.
int take_x_error(Display* display);
// Closes a display opened with `open_display`.
void close_display(Display* display);

}  // namespace pelliquart::platform::x11
