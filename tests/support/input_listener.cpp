// Test helper: an input listener of the test's own, on a data connection of its own to the X server, that
// sees every pointer and keyboard event the server processes, real or synthesised by any client. It prints
// "ready" once it listens, then one line per event: "<press|release|motion> <arrival> <at the server>", both
// in ms of CLOCK_MONOTONIC (the clock Node's process.hrtime reads): the arrival when the event reaches the
// listener, and the event's own time stamp, which the server gives it from the same clock as it processes
// the event. On a busy machine the listener may read an event late; the server's stamp says when it happened.
// Ends on SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The server's 32-bit time stamp in ms, placed in the 64-bit time that it wrapped from: the one nearest
// before `arrival`, since the event was stamped before the listener read it.
double server_time(std::uint32_t stamp, double arrival) {
    const auto now = static_cast<std::uint64_t>(arrival);
    std::uint64_t full = (now & ~std::uint64_t{0xffffffff}) | stamp;
    if (full > now + 1000) full -= std::uint64_t{1} << 32;
    return static_cast<double>(full);
}

void on_record(XPointer, XRecordInterceptData* data) {
    if (data->category == XRecordStartOfData) {
        std::puts("ready");
    } else if (data->category == XRecordFromServer && data->data_len > 0) {
        const int type = data->data[0] & 0x7f;
        const char* name = nullptr;
        if (type == KeyPress || type == ButtonPress) name = "press";
        if (type == KeyRelease || type == ButtonRelease) name = "release";
        if (type == MotionNotify) name = "motion";
        if (name) {
            const double arrival = monotonic_ms();
            // The device events' time field follows the type, detail and sequence number.
            std::uint32_t stamp = 0;
            std::memcpy(&stamp, data->data + 4, sizeof stamp);
            std::printf("%s %.3f %.0f\n", name, arrival, server_time(stamp, arrival));
        }
    }
    std::fflush(stdout);
    XRecordFreeData(data);
}

}  // namespace

int main() {
    std::signal(SIGTERM, [](int) { stop_requested = 1; });
    Display* control = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    if (!control || !data) {
        std::fputs("input listener: cannot open the display\n", stderr);
        return 1;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    if (!context || !XRecordEnableContextAsync(data, context, on_record, nullptr)) {
        std::fputs("input listener: the display does not record\n", stderr);
        return 1;
    }
    pollfd descriptor{ConnectionNumber(data), POLLIN, 0};
    while (!stop_requested) {
        XRecordProcessReplies(data);
        poll(&descriptor, 1, 20);
    }
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);
    XCloseDisplay(data);
    XCloseDisplay(control);
    return 0;
}
