#include "platform/x11/private/text_property.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace pelliquart::platform::x11 {

std::string property_text(std::string_view bytes, PropertyEncoding encoding, TextEnd end) {
    switch (encoding) {
        case PropertyEncoding::String: {
            // Many programs store UTF-8 under STRING; bytes that read as UTF-8 and go beyond ASCII are taken
            // as that, since a Latin-1 text seldom is well-formed UTF-8 ("Ã©" side by side) while UTF-8 read
            // as Latin-1 garbles every accent.
            const auto whole = end == TextEnd::Cut ? without_cut_character(bytes) : bytes;
            const bool beyond_ascii =
                std::any_of(whole.begin(), whole.end(), [](char c) { return c & 0x80; });
            if (beyond_ascii && is_utf8(whole)) return std::string(whole);
            return utf8_text(bytes, TextEncoding::Latin1);
        }
        case PropertyEncoding::CompoundText:
            // Without an escape sequence it never leaves Latin-1; a text that switches to other character
            // sets is read as UTF-8, its other bytes shown as U+FFFD rather than dropping the title.
            if (bytes.find('\x1b') == std::string_view::npos) return utf8_text(bytes, TextEncoding::Latin1);
            return utf8_text(bytes, TextEncoding::Utf8, end);
        case PropertyEncoding::Other:
            break;
    }
    return utf8_text(bytes, TextEncoding::Utf8, end);
}

std::string read_text_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, text_property_longs, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8 && count > 0) {
        // Xlib keeps interned atoms: only the first text of another type than STRING asks the server.
        const auto encoding = type == XA_STRING ? PropertyEncoding::String
                              : type == XInternAtom(display, "COMPOUND_TEXT", False)
                                  ? PropertyEncoding::CompoundText
                                  : PropertyEncoding::Other;
        text = property_text(std::string_view(reinterpret_cast<const char*>(data), count), encoding,
                             after > 0 ? TextEnd::Cut : TextEnd::Whole);
    }
    if (data) XFree(data);
    return text;
}

std::string read_window_title(Display* display, Window window, Atom net_wm_name) {
    auto title = read_text_property(display, window, net_wm_name);
    if (title.empty()) title = read_text_property(display, window, XA_WM_NAME);
    return title;
}

std::string read_window_class(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string window_class;
    // Read as a title is, within the same bound: Xlib's own reader takes 32 KiB of whatever a client wrote,
    // and the class goes into every step recorded in the window.
    if (XGetWindowProperty(display, window, XA_WM_CLASS, 0, text_property_longs, False, XA_STRING, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8) {
        // The instance's name, then the class, each ended by a NUL.
        const std::string_view bytes(reinterpret_cast<const char*>(data), count);
        if (const auto name_end = bytes.find('\0'); name_end != std::string_view::npos) {
            auto rest = bytes.substr(name_end + 1);
            const auto class_end = rest.find('\0');
            const bool cut = class_end == std::string_view::npos && after > 0;
            rest = rest.substr(0, class_end);
            window_class = property_text(rest, PropertyEncoding::String, cut ? TextEnd::Cut : TextEnd::Whole);
        }
    }
    if (data) XFree(data);
    return window_class;
}

}  // namespace pelliquart::platform::x11
