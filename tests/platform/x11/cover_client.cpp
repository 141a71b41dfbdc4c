// A separate X client for the input tests: one window that it maps over a place and unmaps again, on
// request or at random instants, and that counts the button input reaching it (presses, motions with a
// button held, releases). "--rect X Y W H" is its place; "--title T" and "--class C" name it; "--pid N"
// claims the process N in _NET_WM_PID, as a window of another process may; "--above" makes it a managed
// window that asks the window manager to keep it above every other, instead of a window placed past the
// window manager; "--seed S" seeds its instants. It prints "ready <window>" once made, then answers each
// line of standard input: "map" with "mapped", "unmap" with "unmapped", "storm" (maps and unmaps it at
// random instants, 5 to 60 ms apart) with "storming", and "calm" (ends the storm, unmaps it, and takes
// every event the server sent before) with "counts <presses> <motions> <releases>", counted since it
// started.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int x = 0;
    int y = 0;
    int width = 100;
    int height = 60;
    std::string title = "Cover";
    std::string window_class = "Cover";
    long pid = 0;
    bool above = false;
    unsigned seed = 1;
};

Options read_options(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--rect" && index + 4 < argc) {
            options.x = std::atoi(argv[index + 1]);
            options.y = std::atoi(argv[index + 2]);
            options.width = std::atoi(argv[index + 3]);
            options.height = std::atoi(argv[index + 4]);
        }
        if (option == "--title" && index + 1 < argc) options.title = argv[index + 1];
        if (option == "--class" && index + 1 < argc) options.window_class = argv[index + 1];
        if (option == "--pid" && index + 1 < argc) options.pid = std::atol(argv[index + 1]);
        if (option == "--seed" && index + 1 < argc) options.seed = unsigned(std::atol(argv[index + 1]));
        if (option == "--above") options.above = true;
    }
    return options;
}

class Cover {
  public:
    Cover(Display* display, const Options& options) : display_(display), options_(options) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = options.above ? False : True;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        // Motion with a button held: a drag's. The pointer merely passing over it presses nothing.
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask;
        window_ =
            XCreateWindow(display, DefaultRootWindow(display), options.x, options.y, unsigned(options.width),
                          unsigned(options.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(options.title.data()),
                        int(options.title.size()));
        XStoreName(display, window_, options.title.c_str());
        XClassHint hint{};
        std::string name = options.window_class;
        hint.res_name = name.data();
        hint.res_class = name.data();
        XSetClassHint(display, window_, &hint);
        if (options.pid > 0) {
            XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&options.pid), 1);
        }
        if (options.above) {
            // Read by the window manager as the window maps: it stays above every other.
            const long above = long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
            XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
            XSizeHints size{};
            size.flags = USPosition | USSize;
            size.x = options.x;
            size.y = options.y;
            size.width = options.width;
            size.height = options.height;
            XSetWMNormalHints(display, window_, &size);
            XWMHints hints{};
            hints.flags = InputHint;
            hints.input = False;  // it never wants the keyboard
            XSetWMHints(display, window_, &hints);
        }
        XSync(display, False);
    }

    Window window() const { return window_; }

    // Whether it changed anything.
    bool map() {
        if (mapped_) return false;
        XMapRaised(display_, window_);
        mapped_ = true;
        XFlush(display_);
        return true;
    }
    bool unmap() {
        if (!mapped_) return false;
        XUnmapWindow(display_, window_);
        // A managed window is withdrawn by telling the window manager too.
        if (options_.above) {
            XEvent withdraw{};
            withdraw.xunmap.type = UnmapNotify;
            withdraw.xunmap.event = DefaultRootWindow(display_);
            withdraw.xunmap.window = window_;
            XSendEvent(display_, DefaultRootWindow(display_), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &withdraw);
        }
        mapped_ = false;
        XFlush(display_);
        return true;
    }
    bool mapped() const { return mapped_; }

    // Takes what the server sent; answers whether the window was seen mapped (1), unmapped (0), or neither.
    int take_events() {
        int seen = -1;
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.xany.window != window_) continue;
            switch (event.type) {
                case ButtonPress:
                    ++presses_;
                    break;
                case MotionNotify:
                    ++motions_;
                    break;
                case ButtonRelease:
                    ++releases_;
                    break;
                case MapNotify:
                    seen = 1;
                    break;
                case UnmapNotify:
                    seen = 0;
                    break;
                default:
                    break;
            }
        }
        return seen;
    }

    void print_counts() const {
        std::printf("counts %d %d %d\n", presses_, motions_, releases_);
        std::fflush(stdout);
    }

  private:
    Display* display_;
    Options options_;
    Window window_ = 0;
    bool mapped_ = false;
    int presses_ = 0;
    int motions_ = 0;
    int releases_ = 0;
};

// Waits, 5 s at most, for the server to tell the window's new state.
void wait_for_state(Display* display, Cover& cover, int wanted) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        XFlush(display);
        if (cover.take_events() == wanted) return;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_options(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    Cover cover(display, options);
    std::printf("ready %lu\n", static_cast<unsigned long>(cover.window()));
    std::fflush(stdout);

    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> gap(5, 60);
    bool storming = false;
    auto next_toggle = Clock::now();
    std::string pending;
    for (;;) {
        int timeout = -1;
        if (storming) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next_toggle - Clock::now());
            timeout = int(std::max<long>(0, left.count()));
        }
        pollfd descriptors[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        XFlush(display);
        if (XPending(display) == 0) poll(descriptors, 2, timeout);
        cover.take_events();
        if (storming && Clock::now() >= next_toggle) {
            if (cover.mapped()) {
                cover.unmap();
            } else {
                cover.map();
            }
            next_toggle = Clock::now() + std::chrono::milliseconds(gap(random));
        }
        if (!(descriptors[0].revents & (POLLIN | POLLHUP))) continue;
        char chunk[256];
        const ssize_t count = read(0, chunk, sizeof chunk);
        if (count <= 0) break;
        pending.append(chunk, std::size_t(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string request = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (request == "map") {
                if (cover.map()) wait_for_state(display, cover, 1);
                std::printf("mapped\n");
            } else if (request == "unmap") {
                if (cover.unmap()) wait_for_state(display, cover, 0);
                std::printf("unmapped\n");
            } else if (request == "storm") {
                storming = true;
                next_toggle = Clock::now() + std::chrono::milliseconds(gap(random));
                std::printf("storming\n");
            } else if (request == "calm") {
                storming = false;
                cover.unmap();
                XSync(display, False);
                cover.take_events();
                cover.print_counts();
            }
            std::fflush(stdout);
        }
    }
    XCloseDisplay(display);
    return 0;
}
