// The recording bench's "user": a separate X client that sends pointer moves through XTEST as fast as it
// can, each to its own point, and prints the monotonic time (ns) at which each was sent. Usage:
// xtest_sender <count>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    std::vector<long long> sent(static_cast<std::size_t>(count));
    // Start from a point outside the burst so that its first move is a real move.
    XTestFakeMotionEvent(display, -1, 50, 50, CurrentTime);
    XSync(display, False);
    for (int index = 0; index < count; ++index) {
        sent[static_cast<std::size_t>(index)] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count();
        XTestFakeMotionEvent(display, -1, 100 + index % 1000, 100 + index / 1000, CurrentTime);
        XFlush(display);
    }
    XSync(display, False);
    for (const auto at : sent)
        std::printf("%lld\n", at);
    XCloseDisplay(display);
    return 0;
}
