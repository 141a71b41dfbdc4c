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

// The extensions whose client libraries keep a list of the connections that use them: a connection joins an
// extension's list at its first request of that extension and leaves it when it closes.
enum class ExtensionUse : unsigned {
    none = 0,
    xtest = 1u << 0,
    record = 1u << 1,
    randr = 1u << 2,
    screen_saver = 1u << 3,
    all = xtest | record | randr | screen_saver,
};

// The two RECORD connections of one capture: one for its requests, one on which the recorded data arrives.
struct CaptureDisplays {
    Display* control = nullptr;
    Display* data = nullptr;
};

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
    // Captures' connections, kept from one capture to the next: see `take_capture_displays`.
    std::mutex capture_displays_mutex;
    std::vector<CaptureDisplays> idle_capture_displays;
};

// Opens a connection and makes on it the first request of each extension in `uses`; errors of its requests
// are kept for `take_x_error` instead of ending the process. Every opening and closing of a connection, with
// those first requests, takes one lock: an extension's client library makes its list of connections on its
// first use and reads the entry it used last without any lock, so a connection opened or closed on one
// thread could otherwise tear or free what a request on another thread is reading.
std::expected<Display*, std::string> open_display(const std::string& display_name,
                                                  ExtensionUse uses = ExtensionUse::none);
// The synthesis connection, on which every extension the platform uses is asked for once: opened before the
// platform's threads exist, it makes each extension's list of connections while no other thread can.
std::expected<std::shared_ptr<XConnection>, std::string> open_poster_connection(
    const std::string& display_name);

// A capture's connections: an idle pair that an earlier capture gave back, or a new pair. A capture
// connection is closed only while no capture of the process holds a pair, since a close frees the extension's
// entry for that connection, which a RECORD request on another capture's thread may be reading at that
// moment.
std::expected<CaptureDisplays, std::string> take_capture_displays(XConnection& poster);
// Gives a capture's connections back for the next capture; `reusable` is false when the data connection may
// still receive its last context's data: the pair is then closed, at once or as soon as no capture holds a
// pair.
void give_back_capture_displays(XConnection& poster, CaptureDisplays displays, bool reusable);

// The code of the first X error on `display` since the last call (0 for none); call after XSync.
int take_x_error(Display* display);
// Closes a display opened with `open_display`.
void close_display(Display* display);

}  // namespace pelliquart::platform::x11
