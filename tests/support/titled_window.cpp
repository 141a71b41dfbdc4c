// A window of a separate X client with no toolkit and no accessibility, titled with exactly the bytes it is
// given, as programs of older toolkits title theirs: "--wm-name TEXT" sets WM_NAME as a STRING and
// "--net-wm-name TEXT" sets _NET_WM_NAME as a UTF8_STRING, each TEXT with "\xHH" for a byte that is not
// UTF-8 (a Latin-1 "é" is "\xe9"); "--rect X Y W H" places it. It prints "ready <window> <x> <y>" with the
// point at its middle once it shows, then "clicks <n>" after each press in it, until it is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Options {
    int x = 100;
    int y = 100;
    int width = 240;
    int height = 160;
    std::optional<std::string> wm_name;
    std::optional<std::string> net_wm_name;
};

std::string with_bytes(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\\x") == 0 && at + 4 <= text.size()) {
            bytes += char(std::strtol(text.substr(at + 2, 2).c_str(), nullptr, 16));
            at += 3;
            continue;
        }
        bytes += text[at];
    }
    return bytes;
}

Options read_options(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--rect" && index + 4 < argc) {
            options.x = std::atoi(argv[index + 1]);
            options.y = std::atoi(argv[index + 2]);
            options.width = std::atoi(argv[index + 3]);
            options.height = std::atoi(argv[index + 4]);
            index += 4;
        } else if (option == "--wm-name" && index + 1 < argc) {
            options.wm_name = with_bytes(argv[++index]);
        } else if (option == "--net-wm-name" && index + 1 < argc) {
            options.net_wm_name = with_bytes(argv[++index]);
        }
    }
    return options;
}

void set_text(Display* display, Window window, const char* name, Atom type, const std::string& bytes) {
    XChangeProperty(display, window, XInternAtom(display, name, False), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_options(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), options.x, options.y,
                                        unsigned(options.width), unsigned(options.height), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (options.wm_name) set_text(display, window, "WM_NAME", XA_STRING, *options.wm_name);
    if (options.net_wm_name)
        set_text(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False),
                 *options.net_wm_name);
    std::string class_name = "TitledWindow";
    XClassHint hint{class_name.data(), class_name.data()};
    XSetClassHint(display, window, &hint);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = options.x;
    size.y = options.y;
    size.width = options.width;
    size.height = options.height;
    XSetWMNormalHints(display, window, &size);
    XMapRaised(display, window);

    int clicks = 0;
    for (;;) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("ready %lu %d %d\n", static_cast<unsigned long>(window),
                        options.x + options.width / 2, options.y + options.height / 2);
        } else if (event.type == ButtonPress) {
            std::printf("clicks %d\n", ++clicks);
        }
        std::fflush(stdout);
    }
}
