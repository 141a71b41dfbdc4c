// The texts that windows keep in their properties (titles, classes, roles, application ids), read as UTF-8
// whatever their writer put there: a window's odd title is one odd field, never bytes that spoil whatever
// carries it on.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

#include "model/utf8.h"

namespace pelliquart::platform::x11 {

// How a property's type says its text is written.
enum class PropertyEncoding {
    String,        // STRING: Latin-1, by the X standard
    CompoundText,  // COMPOUND_TEXT: Latin-1 until an escape sequence switches to another character set
    Other,         // UTF8_STRING, and whatever else an application names
};

// The text of a property's bytes; `end` tells whether the server cut them at the length asked.
std::string property_text(std::string_view bytes, PropertyEncoding encoding, TextEnd end = TextEnd::Whole);

// 1024 longs (4 KiB): longer than any title a window manager shows. A longer text is cut there, between two
// characters.
inline constexpr long text_property_longs = 1024;

// A window's text property of whatever type it is; empty when it is absent or not a text of bytes.
std::string read_text_property(Display* display, Window window, Atom property);

// A window's title: its _NET_WM_NAME (the atom `net_wm_name`), else its WM_NAME; empty without either.
std::string read_window_title(Display* display, Window window, Atom net_wm_name);

// The class in a window's WM_CLASS; empty without one.
std::string read_window_class(Display* display, Window window);

}  // namespace pelliquart::platform::x11
