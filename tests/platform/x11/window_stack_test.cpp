// The window stack against an X server of the test's own, with windows this test makes itself the way window
// managers and toolkits make theirs: a frame around a client, a shadow border a toolkit announces, a pop-up
// placed past the window manager. Needs the X server of tests/support/run_in_x_session.sh.
// gtest before the X headers, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include "platform/x11/private/window_stack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/utf8.h"
#include "platform/x11/private/connection.h"

namespace pelliquart::platform::x11 {
namespace {

// What a test window says of itself.
struct Says {
    long pid = 0;
    std::string title;
    std::string window_class;
    std::string application_id;
    std::vector<long> shadow;  // _GTK_FRAME_EXTENTS: left, right, top, bottom
};

// Windows made on a connection of the test's own, gone with it.
class TestWindows {
  public:
    TestWindows() : display_(XOpenDisplay(nullptr)) {}
    ~TestWindows() {
        if (display_) XCloseDisplay(display_);
    }
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    bool open() const { return display_ != nullptr; }
    // For changes a case makes to its windows itself.
    Display* display() const { return display_; }

    // A client window straight on the root, as without a window manager.
    Window top(Extents at, const Says& says, bool mapped = true) {
        const Window window = make(DefaultRootWindow(display_), at, false);
        describe(window, says);
        if (mapped) XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // A window manager's frame holding a client at `client` (relative to the frame).
    Window framed(Extents frame, Extents client, const Says& says) {
        const Window outer = make(DefaultRootWindow(display_), frame, false);
        const Window inner = make(outer, client, false);
        describe(inner, says);
        XMapWindow(display_, inner);
        XMapWindow(display_, outer);
        XSync(display_, False);
        return outer;
    }

    // A menu or a list, placed by its application past the window manager.
    Window popup(Extents at, long pid) {
        const Window window = make(DefaultRootWindow(display_), at, true);
        set_cardinals(window, "_NET_WM_PID", {pid});
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // What kind of window it says it is: its type (a _NET_WM_WINDOW_TYPE_ atom's name, none where empty), the
    // window it is transient for, and its role.
    void set_kind(Window window, const char* type, Window transient_for = 0, const char* role = nullptr) {
        if (*type) {
            const Atom atom = XInternAtom(display_, type, False);
            XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
        }
        if (transient_for) XSetTransientForHint(display_, window, transient_for);
        if (role) {
            XChangeProperty(display_, window, XInternAtom(display_, "WM_WINDOW_ROLE", False), XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(role),
                            int(std::strlen(role)));
        }
        XSync(display_, False);
    }

    // A window manager's frame at `frame` taken around a client already shown, which it holds at `client`.
    Window reframe(Window window, Extents frame, Extents client) {
        const Window outer = make(DefaultRootWindow(display_), frame, false);
        XReparentWindow(display_, window, outer, client.x, client.y);
        XMapWindow(display_, outer);
        XSync(display_, False);
        return outer;
    }

    // Unmaps a shown client and the frame around it, where one is.
    void withdraw(Window client) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, client, &root, &parent, &children, &count) && parent != root)
            XUnmapWindow(display_, parent);
        if (children) XFree(children);
        XUnmapWindow(display_, client);
        XSync(display_, False);
    }

    void set_cardinals(Window window, const char* name, std::vector<long> values) {
        XChangeProperty(display_, window, XInternAtom(display_, name, False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                        int(values.size()));
    }

    void set_utf8(Window window, const char* name, const std::string& text) {
        XChangeProperty(display_, window, XInternAtom(display_, name, False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XSync(display_, False);
    }

    void describe(Window window, const Says& says) {
        // A managed client carries WM_STATE; its content does not matter here.
        const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
        const long state[] = {NormalState, 0};
        XChangeProperty(display_, window, wm_state, wm_state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        if (says.pid) set_cardinals(window, "_NET_WM_PID", {says.pid});
        if (!says.title.empty()) set_utf8(window, "_NET_WM_NAME", says.title);
        if (!says.application_id.empty()) set_utf8(window, "_GTK_APPLICATION_ID", says.application_id);
        if (!says.shadow.empty()) set_cardinals(window, "_GTK_FRAME_EXTENTS", says.shadow);
        if (!says.window_class.empty()) {
            std::string name = says.window_class;
            std::string window_class = says.window_class;
            XClassHint hint{name.data(), window_class.data()};
            XSetClassHint(display_, window, &hint);
        }
        XSync(display_, False);
    }

  private:
    Window make(Window parent, Extents at, bool override_redirect) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = override_redirect ? True : False;
        return XCreateWindow(display_, parent, at.x, at.y, unsigned(at.width), unsigned(at.height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    }

    Display* display_;
};

// The windows of every case, the later made over the earlier: a plain window, a framed one over part of it, a
// window with a shadow border over another part, an unmapped one, and a pop-up off to the side.
class WindowStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(windows.open());
        windows.top({100, 100, 400, 300}, {1001, "Below", "Below", "org.example.Below", {}});
        windows.framed({150, 120, 200, 150}, {4, 24, 192, 122}, {1002, "Framed", "Framed", {}, {}});
        windows.top({300, 300, 200, 200}, {1003, "Shadowed", {}, {}, {10, 10, 10, 10}});
        windows.top({110, 300, 50, 50}, {1005, "Hidden", {}, {}, {}}, false);
        windows.popup({600, 100, 100, 100}, 1004);
    }

    TestWindows windows;
};

TEST_F(WindowStackTest, TheWindowAtAPointIsTheOneThatTakesInputThere) {
    WindowStack stack(*open_display(""));
    enum class Part { Client, Popup, Frame };
    struct Case {
        const char* name;
        Point point;
        std::optional<std::int32_t> pid;  // nothing: no window there
        Part part = Part::Client;
        Point origin;
    };
    const Case cases[] = {
        {"a plain window", {120, 380}, 1001, Part::Client, {100, 100}},
        {"the client inside a frame", {200, 200}, 1002, Part::Client, {154, 144}},
        {"the frame's title bar over another window, which the frame takes",
         {200, 130},
         1002,
         Part::Frame,
         {154, 144}},
        {"the frame's border", {151, 200}, 1002, Part::Frame, {154, 144}},
        {"inside a shadow border", {350, 350}, 1003, Part::Client, {310, 310}},
        {"on the shadow border, which lets input through", {305, 350}, 1001, Part::Client, {100, 100}},
        {"under an unmapped window", {120, 310}, 1001, Part::Client, {100, 100}},
        {"a pop-up", {650, 150}, 1004, Part::Popup, {600, 100}},
        {"the bare desktop", {1200, 1000}, std::nullopt, Part::Client, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto top = stack.top_window_at(test.point);
        ASSERT_EQ(top.has_value(), test.pid.has_value());
        if (!top) continue;
        EXPECT_EQ(top->pid, test.pid);
        EXPECT_EQ(top->popup, test.part == Part::Popup);
        EXPECT_EQ(top->on_frame, test.part == Part::Frame);
        EXPECT_EQ(top->origin().x, test.origin.x);
        EXPECT_EQ(top->origin().y, test.origin.y);
    }
}

// Every recorded click asks the stack for the window at its point, some three times over: once what lasts of
// the windows is known, a lookup asks the server only for the stacking order and the found window's title,
// and makes no round trip of its own to take in the errors of those, which come in with their answers.
TEST_F(WindowStackTest, ALookupAtAPointAsksOnlyTheOrderAndTheTitle) {
    Display* connection = *open_display("");
    WindowStack stack(connection);
    struct Case {
        const char* name;
        Point point;
        unsigned long requests;
    };
    const Case cases[] = {
        {"a window titled by its toolkit", {120, 380}, 2},
        {"a framed window", {200, 200}, 2},
        {"an untitled pop-up: its title is looked for under both names", {650, 150}, 3},
        {"the bare desktop", {1200, 1000}, 1},
    };
    for (const auto& test : cases)
        (void)stack.top_window_at(test.point);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto before = NextRequest(connection);
        (void)stack.top_window_at(test.point);
        EXPECT_EQ(NextRequest(connection) - before, test.requests);
    }
}

// The window the pointer is in, as the server answers it; where the keyboard follows the pointer (the X
// default without a window manager), that window holds the keyboard focus.
TEST_F(WindowStackTest, ThePointersWindowHoldsTheKeyboardWhereTheFocusFollowsThePointer) {
    WindowStack stack(*open_display(""));
    Display* display = windows.display();
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    struct Case {
        const char* name;
        Point point;
        std::optional<std::int32_t> pid;  // nothing: no window there
        bool popup = false;
        bool on_frame = false;
    };
    const Case cases[] = {
        {"a plain window", {120, 380}, 1001},
        {"the client inside a frame", {200, 200}, 1002},
        {"the frame's title bar", {200, 130}, 1002, false, true},
        {"a pop-up", {650, 150}, 1004, true},
        {"the bare desktop", {1200, 1000}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, int(test.point.x),
                     int(test.point.y));
        XSync(display, False);
        const auto under = stack.window_under_pointer();
        ASSERT_EQ(under.has_value(), test.pid.has_value());
        const auto focus = stack.keyboard_focus();
        ASSERT_EQ(focus.has_value(), test.pid.has_value());
        if (!under) continue;
        EXPECT_EQ(under->pid, test.pid);
        EXPECT_EQ(under->popup, test.popup);
        EXPECT_EQ(under->on_frame, test.on_frame);
        EXPECT_EQ(focus->pid, test.pid);
        EXPECT_EQ(focus->id, under->id);
    }
}

TEST_F(WindowStackTest, ListsTheViewableWindowsTopmostFirstWithWhatTheirClientsSay) {
    WindowStack stack(*open_display(""));
    std::vector<std::optional<std::int32_t>> pids;
    std::vector<std::string> titles;
    std::vector<std::string> classes;
    for (const auto& window : stack.viewable_windows()) {
        pids.push_back(window.pid);
        titles.push_back(window.title);
        classes.push_back(window.window_class);
    }
    EXPECT_EQ(pids, (std::vector<std::optional<std::int32_t>>{1004, 1003, 1002, 1001}));
    EXPECT_EQ(titles, (std::vector<std::string>{"", "Shadowed", "Framed", "Below"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"", "", "Framed", "Below"}));

    struct Case {
        std::int32_t pid;
        std::string reverse_dns;
        std::string window_class;
    };
    for (const auto& test : {Case{1001, "org.example.Below", "Below"}, Case{1002, "", "Framed"},
                             Case{1005, "", ""}, Case{4242, "", ""}}) {
        SCOPED_TRACE(test.pid);
        const auto names = stack.names_of(test.pid);
        EXPECT_EQ(names.reverse_dns, test.reverse_dns);
        EXPECT_EQ(names.window_class, test.window_class);
        // Read for every process in one pass, the same.
        const auto all = stack.names_by_process();
        const auto own = all.find(test.pid);
        const auto in_pass = own == all.end() ? WindowNames{} : own->second;
        EXPECT_EQ(in_pass.reverse_dns, test.reverse_dns);
        EXPECT_EQ(in_pass.window_class, test.window_class);
    }
}

// Titles and classes in whatever encoding a program wrote them come out as UTF-8: STRING is Latin-1 by the X
// standard (where its bytes are not UTF-8, which many programs store under it), a UTF8_STRING's ill-formed
// bytes are replaced, and a title longer than what is read of it is cut between two characters.
TEST_F(WindowStackTest, ReadsTitlesAndClassesOfAnyEncodingAsUtf8) {
    Display* display = windows.display();
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom compound = XInternAtom(display, "COMPOUND_TEXT", False);
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    std::string long_title = "a";
    for (int character = 0; character < 3000; ++character)
        long_title += "\xC3\xA9";
    struct Case {
        const char* name;
        Atom property;
        Atom type;
        std::string bytes;
        std::string title;
    };
    const Case cases[] = {
        {"a Latin-1 WM_NAME", XA_WM_NAME, XA_STRING, "Caf\xE9 menu", "Caf\u00E9 menu"},
        {"UTF-8 stored as a STRING", XA_WM_NAME, XA_STRING, "Caf\xC3\xA9 menu", "Caf\u00E9 menu"},
        {"COMPOUND_TEXT that stays in Latin-1", XA_WM_NAME, compound, "Caf\xE9 menu", "Caf\u00E9 menu"},
        {"Latin-1 bytes in _NET_WM_NAME", net_name, utf8, "Caf\xE9 menu", "Caf\uFFFD menu"},
        {"a title cut inside a character", net_name, utf8, long_title, long_title.substr(0, 4095)},
    };
    WindowStack stack(*open_display(""));
    int row = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Extents at{800, 100 + 60 * row++, 50, 50};
        const Window window = windows.top(at, {1100 + row, {}, {}, {}, {}}, false);
        XChangeProperty(display, window, test.property, test.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(test.bytes.data()), int(test.bytes.size()));
        std::string latin1_class = "Men\xFC";
        XClassHint hint{latin1_class.data(), latin1_class.data()};
        XSetClassHint(display, window, &hint);
        XMapWindow(display, window);
        XSync(display, False);
        const auto found = stack.top_window_at({double(at.x + 10), double(at.y + 10)});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->title, test.title);
        EXPECT_EQ(found->window_class, "Men\u00FC");
    }
}

TEST_F(WindowStackTest, TheWindowThatShowsAnApplicationsWindowIsTheOneOfItsTitleOrTheOnlyOneLeft) {
    windows.top({700, 100, 100, 100}, {1001, "Below 2", {}, {}, {}});
    // A toolkit that appends the application's name to what it calls each window.
    windows.top({700, 300, 100, 100}, {1007, "Main \u2014 Suite", {}, {}, {}});
    windows.top({820, 300, 100, 100}, {1007, "Tools \u2014 Suite", {}, {}, {}});
    WindowStack stack(*open_display(""));
    struct Case {
        const char* name;
        std::int32_t pid;
        std::optional<std::string> title;
        std::vector<std::string> other_titles;  // of the application's other windows
        std::optional<Point> origin;            // of the window found
    };
    const Case cases[] = {
        {"the one of its title", 1001, "Below 2", {"Below"}, Point{700, 100}},
        {"the one of its title, its only one", 1002, "Framed", {}, Point{154, 144}},
        {"titled otherwise than it is named, its process's only window",
         1002,
         "Named otherwise",
         {},
         Point{154, 144}},
        {"untitled, its process's only window", 1002, std::nullopt, {}, Point{154, 144}},
        {"untitled, the only window no other claims", 1001, std::nullopt, {"Below 2"}, Point{100, 100}},
        {"minimised, while its process shows another window", 1002, "Minimised", {"Framed"}, std::nullopt},
        {"minimised, while its process shows two others",
         1001,
         "Minimised",
         {"Below", "Below 2"},
         std::nullopt},
        {"untitled, of two windows no other claims", 1001, std::nullopt, {}, std::nullopt},
        {"withdrawn", 1005, "Hidden", {}, std::nullopt},
        {"titled with the application's name appended, of two", 1007, "Main", {"Tools"}, Point{700, 300}},
        {"the other of them", 1007, "Tools", {"Main"}, Point{820, 300}},
        {"minimised, while its process shows two titled so", 1007, "Gone", {"Main", "Tools"}, std::nullopt},
        {"a pop-up is no window of its own", 1004, std::nullopt, {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto found = choose_shown_window(stack.shown_windows_of(test.pid), test.title,
                                               [&] { return test.other_titles; });
        ASSERT_EQ(found.has_value(), test.origin.has_value());
        if (!found) continue;
        EXPECT_EQ(found->origin().x, test.origin->x);
        EXPECT_EQ(found->origin().y, test.origin->y);
    }
}

// Toolkits give every window of an application one class: what tells a dialog from the main window is the
// kind each says it is, and a window that names no type is a normal one, or a dialog where it is transient.
TEST_F(WindowStackTest, EachWindowOfAnApplicationTellsItsKind) {
    const Window main = windows.top({700, 500, 100, 100}, {1006, "Editor", "Editor", {}, {}});
    windows.set_kind(main, "_NET_WM_WINDOW_TYPE_NORMAL");
    const Window dialog = windows.top({820, 500, 100, 100}, {1006, "Preferences", "Editor", {}, {}});
    windows.set_kind(dialog, "_NET_WM_WINDOW_TYPE_DIALOG", main, "preferences");
    windows.top({940, 500, 50, 50}, {1006, "Untyped", "Editor", {}, {}});
    const Window owned = windows.top({1000, 500, 50, 50}, {1006, "Untyped owned", "Editor", {}, {}});
    windows.set_kind(owned, "", main);
    WindowStack stack(*open_display(""));
    struct Case {
        const char* title;
        const char* type;
        bool transient;
        const char* role;
    };
    const Case cases[] = {{"Untyped owned", "dialog", true, ""},
                          {"Untyped", "normal", false, ""},
                          {"Preferences", "dialog", true, "preferences"},
                          {"Editor", "normal", false, ""}};
    const auto shown = stack.shown_windows_of(1006);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t index = 0; index < shown.size(); ++index) {
        SCOPED_TRACE(cases[index].title);
        EXPECT_EQ(shown[index].title, cases[index].title);
        EXPECT_EQ(shown[index].window_class, "Editor");
        EXPECT_EQ(shown[index].window_type, cases[index].type);
        EXPECT_EQ(shown[index].transient, cases[index].transient);
        EXPECT_EQ(shown[index].role, cases[index].role);
    }
}

// Whatever another client writes in its window's properties, the answer is sound and read within bounds: a
// shadow border that does not fit is no border, a process id past any process's is none, and a text of
// megabytes is read as its first few kilobytes.
TEST_F(WindowStackTest, WhatAWindowSaysOfItselfIsReadSoundlyWhateverItWrites) {
    Display* display = windows.display();
    const auto set_bytes = [&](Window window, const char* name, Atom type, const std::string& bytes) {
        XChangeProperty(display, window, XInternAtom(display, name, False), type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    };
    const auto border = [&](std::vector<long> sides) {
        return [&, sides](Window window) { windows.set_cardinals(window, "_GTK_FRAME_EXTENTS", sides); };
    };
    constexpr long own_pid = 3001;
    struct Case {
        const char* name;
        std::function<void(Window)> write;
        Extents drawn;  // relative to the window's corner
        std::optional<std::int32_t> pid = own_pid;
        const char* type = "normal";
        bool transient = false;
    };
    // Every window is 100 by 60.
    const Extents whole{0, 0, 100, 60};
    const Case cases[] = {
        {"a shadow border of the largest positive sides",
         border({0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}), whole},
        {"a shadow border of sides that a signed reading makes the most negative",
         border({0x80000000L, 0x80000000L, 0x80000000L, 0x80000000L}), whole},
        {"a shadow border of negative sides", border({-10, -10, -10, -10}), whole},
        {"a shadow border of one huge side", border({0xffffffffL, 0, 0, 0}), whole},
        {"a shadow border wider than the window", border({60, 40, 0, 0}), whole},
        {"a shadow border taller than the window", border({0, 0, 30, 30}), whole},
        {"a shadow border that leaves one pixel", border({49, 50, 29, 30}), {49, 29, 1, 1}},
        {"a process id past any process's",
         [&](Window window) { windows.set_cardinals(window, "_NET_WM_PID", {0xffffffffL}); }, whole,
         std::nullopt},
        {"a process id that a signed reading makes negative",
         [&](Window window) { windows.set_cardinals(window, "_NET_WM_PID", {0x80000000L}); }, whole,
         std::nullopt},
        {"a window type that names no atom",
         [&](Window window) {
             const long atom = 0x1ffffff0;
             XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
         },
         whole},
        {"a window transient for itself",
         [&](Window window) { XSetTransientForHint(display, window, window); }, whole, own_pid, "dialog",
         true},
        {"a title of 4 MiB that is not UTF-8",
         [&](Window window) {
             set_bytes(window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False),
                       std::string(4 << 20, '\xff'));
         },
         whole},
        {"a class of 1 MiB",
         [&](Window window) {
             set_bytes(window, "WM_CLASS", XA_STRING,
                       "name" + std::string(1, '\0') + std::string(1 << 20, 'c'));
         },
         whole},
    };
    WindowStack stack(*open_display(""));
    // A few kilobytes: what the first 4 KiB of a text make as UTF-8, however it was written.
    constexpr std::size_t bounded_text = 3 * 4096;
    int row = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Extents at{1000 + 110 * (row % 2), 40 + 70 * (row / 2), whole.width, whole.height};
        ++row;
        const Window window = windows.top(at, {own_pid, "Hostile", "Hostile", {}, {}}, false);
        test.write(window);
        XMapWindow(display, window);
        XSync(display, False);
        // The window's middle, which a shadow border that fits leaves to it.
        const auto found = stack.top_window_at({double(at.x + 49), double(at.y + 29)});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, window);
        EXPECT_EQ(found->pid, test.pid);
        EXPECT_EQ(found->window_type, test.type);
        EXPECT_EQ(found->transient, test.transient);
        EXPECT_LE(found->title.size(), bounded_text);
        EXPECT_TRUE(is_utf8(found->title));
        EXPECT_LE(found->window_class.size(), bounded_text);
        const auto seen = screen_window_of(*found);
        EXPECT_EQ(seen.origin.x, at.x + test.drawn.x);
        EXPECT_EQ(seen.origin.y, at.y + test.drawn.y);
        ASSERT_TRUE(seen.area);
        EXPECT_EQ(seen.area->width, test.drawn.width);
        EXPECT_EQ(seen.area->height, test.drawn.height);
        // The same answers where the window is described rather than found at a point.
        const auto described = stack.describe(window);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->pid, test.pid);
        EXPECT_EQ(screen_window_of(*described).area.value_or(Rect{}).width, test.drawn.width);
        XUnmapWindow(display, window);
        XSync(display, False);
    }
}

// Without a window manager, a window asked to come forward is raised and given the keyboard focus directly.
TEST_F(WindowStackTest, AnActivatedWindowTakesThePointAndTheKeyboardFocus) {
    const Window first = windows.top({700, 700, 100, 100}, {1008, "First", {}, {}, {}});
    const Window second = windows.top({720, 720, 100, 100}, {1009, "Second", {}, {}, {}});
    WindowStack stack(*open_display(""));
    ASSERT_FALSE(stack.has_window_manager());
    const Point both{750, 750};
    struct Case {
        Window window;
        std::int32_t pid;
    };
    for (const auto& test : {Case{first, 1008}, Case{second, 1009}, Case{first, 1008}}) {
        SCOPED_TRACE(test.pid);
        ASSERT_TRUE(stack.activate(test.window));
        const auto top = stack.top_window_at(both);
        ASSERT_TRUE(top);
        EXPECT_EQ(top->pid, test.pid);
        EXPECT_EQ(top->id, test.window);
        const auto focus = stack.keyboard_focus();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->id, test.window);
        EXPECT_EQ(focus->pid, test.pid);
    }
    EXPECT_FALSE(stack.activate(0x7ffffff)) << "a window that is gone";
}

// What the stack answers follows whatever changed of a window since it was last asked, though parts of its
// answer last from one question to the next: a title at any time, what a window says of itself while
// withdrawn or while it shows, its shadow border, where it is, a window manager's frame coming around it,
// another window in its place.
TEST_F(WindowStackTest, AnAnswerFollowsWhateverChangedOfTheWindowSinceTheLastOne) {
    WindowStack stack(*open_display(""));
    Display* display = windows.display();
    struct Expected {
        std::int32_t pid;
        std::string title;
        std::string window_class;
        std::string window_type;
        Point origin;
    };
    struct Case {
        const char* name;
        bool framed;
        std::function<void(Window shown, Window client)> change;
        Expected expected;
    };
    const Case cases[] = {
        {"its title marked while it shows",
         false,
         [&](Window, Window client) { windows.set_utf8(client, "_NET_WM_NAME", "Draft*"); },
         {2001, "Draft*", "Notes", "normal", {700, 600}}},
        {"its shadow border widened while it shows",
         false,
         [&](Window, Window client) {
             windows.set_cardinals(client, "_GTK_FRAME_EXTENTS", {20, 20, 20, 20});
             XSync(display, False);
         },
         {2001, "Draft", "Notes", "normal", {720, 620}}},
        {"its class and kind changed while withdrawn",
         false,
         [&](Window, Window client) {
             XUnmapWindow(display, client);
             windows.describe(client, {2001, "Draft", "Other", {}, {}});
             windows.set_kind(client, "_NET_WM_WINDOW_TYPE_DIALOG");
             XMapWindow(display, client);
             XSync(display, False);
         },
         {2001, "Draft", "Other", "dialog", {700, 600}}},
        {"the process it names changed while it shows",
         false,
         [&](Window, Window client) {
             windows.describe(client, {2002, "Draft", "Notes", {}, {}});
         },
         {2002, "Draft", "Notes", "normal", {700, 600}}},
        {"moved",
         false,
         [&](Window, Window client) {
             XMoveWindow(display, client, 710, 620);
             XSync(display, False);
         },
         {2001, "Draft", "Notes", "normal", {710, 620}}},
        {"its frame moved",
         true,
         [&](Window frame, Window) {
             XMoveWindow(display, frame, 710, 620);
             XSync(display, False);
         },
         {2001, "Draft", "Notes", "normal", {714, 644}}},
        {"its client moved inside its frame",
         true,
         [&](Window, Window client) {
             XMoveResizeWindow(display, client, 8, 30, 150, 100);
             XSync(display, False);
         },
         {2001, "Draft", "Notes", "normal", {708, 630}}},
        {"a window manager's frame taken around it",
         false,
         [&](Window, Window client) {
             windows.reframe(client, {690, 580, 200, 200}, {6, 26, 150, 150});
         },
         {2001, "Draft", "Notes", "normal", {696, 606}}},
        {"closed, another window shown in its place",
         false,
         [&](Window, Window client) {
             XDestroyWindow(display, client);
             windows.top({700, 600, 160, 160}, {2003, "Other", "Else", {}, {}});
         },
         {2003, "Other", "Else", "normal", {700, 600}}},
    };
    const Point inside{760, 660};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Says says{2001, "Draft", "Notes", {}, {}};
        const Window shown = test.framed ? windows.framed({700, 600, 160, 160}, {4, 24, 150, 130}, says)
                                         : windows.top({700, 600, 160, 160}, says);
        const auto before = stack.top_window_at(inside);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->title, "Draft");
        const Window client = before->id;
        test.change(shown, client);
        const auto after = stack.top_window_at(inside);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->pid, test.expected.pid);
        EXPECT_EQ(after->title, test.expected.title);
        EXPECT_EQ(after->window_class, test.expected.window_class);
        EXPECT_EQ(after->window_type, test.expected.window_type);
        EXPECT_FALSE(after->on_frame);
        EXPECT_EQ(after->origin().x, test.expected.origin.x);
        EXPECT_EQ(after->origin().y, test.expected.origin.y);
        windows.withdraw(after->id);  // out of the way of the next case
    }
}

// The keyboard focus's answer is kept from one question to the next while the server reports nothing that
// may change it; whatever changed since the last answer shows in the next one (wrong target: the window that
// held the focus before, where the keys would now go): the focus moved to another window, a window manager's
// frame or the pointer's window, the window retitled, moved or withdrawn, a client moved inside its frame. A
// stamp the application puts on its window at each key it takes changes nothing.
TEST_F(WindowStackTest, TheKeyboardFocusAnswerFollowsEveryChangeSinceTheLastOne) {
    WindowStack stack(*open_display(""));
    Display* display = windows.display();
    struct Expected {
        std::optional<std::int32_t> pid;  // nothing: no window holds the focus
        std::string title;
        Point origin;
    };
    struct Case {
        const char* name;
        std::function<void(Window editor, Window viewer_frame)> change;
        Expected expected;
        bool viewer_first = false;  // the focus on the framed viewer's client before the change
    };
    const auto focus = [&](Window window) {
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
        XSync(display, False);
    };
    const auto viewer_client = [&](Window frame) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, frame, &root, &parent, &children, &count);
        const Window client = count > 0 ? children[0] : 0;
        if (children) XFree(children);
        return client;
    };
    const Case cases[] = {
        {"nothing but the stamp of a key it took",
         [&](Window editor, Window) {
             windows.set_cardinals(editor, "_NET_WM_USER_TIME", {12345});
             XSync(display, False);
         },
         {2201, "Editor", {800, 600}}},
        {"the focus moved to another window",
         [&](Window, Window viewer) { focus(viewer_client(viewer)); },
         {2202, "Viewer", {904, 624}}},
        {"the focus moved to a window manager's frame",
         [&](Window, Window viewer) { focus(viewer); },
         {2202, "Viewer", {904, 624}}},
        {"the focus follows the pointer, which is in another window",
         [&](Window, Window) {
             XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, 950, 650);
             focus(PointerRoot);
         },
         {2202, "Viewer", {904, 624}}},
        {"retitled",
         [&](Window editor, Window) { windows.set_utf8(editor, "_NET_WM_NAME", "Editor*"); },
         {2201, "Editor*", {800, 600}}},
        {"moved",
         [&](Window editor, Window) {
             XMoveWindow(display, editor, 810, 620);
             XSync(display, False);
         },
         {2201, "Editor", {810, 620}}},
        // Each report of a window below the root has the stack read the focus anew on its own thread.
        {"another window shown and withdrawn elsewhere",
         [&](Window, Window) {
             const Window other = windows.top({20, 20, 60, 60}, {2203, "Other", {}, {}, {}});
             XUnmapWindow(display, other);
             XSync(display, False);
             XDestroyWindow(display, other);
             XSync(display, False);
         },
         {2201, "Editor", {800, 600}}},
        {"another window shown elsewhere, then the window retitled",
         [&](Window editor, Window) {
             const Window other = windows.top({20, 20, 60, 60}, {2203, "Other", {}, {}, {}});
             windows.set_utf8(editor, "_NET_WM_NAME", "Editor*");
             XDestroyWindow(display, other);
             XSync(display, False);
         },
         {2201, "Editor*", {800, 600}}},
        {"its client moved and resized inside its frame, the frame left as it is",
         [&](Window, Window viewer) {
             XMoveResizeWindow(display, viewer_client(viewer), 8, 30, 80, 60);
             XSync(display, False);
         },
         {2202, "Viewer", {908, 630}},
         true},
        {"withdrawn, the focus on no window",
         [&](Window editor, Window) {
             XUnmapWindow(display, editor);
             XSync(display, False);
         },
         {std::nullopt, {}, {}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Window editor = windows.top({800, 600, 90, 90}, {2201, "Editor", {}, {}, {}});
        const Window viewer =
            windows.framed({900, 600, 100, 100}, {4, 24, 90, 70}, {2202, "Viewer", {}, {}, {}});
        focus(test.viewer_first ? viewer_client(viewer) : editor);
        for (int asked = 0; asked < 2; ++asked) {
            const auto before = stack.keyboard_focus();
            ASSERT_TRUE(before);
            ASSERT_EQ(before->pid, test.viewer_first ? 2202 : 2201);
        }
        test.change(editor, viewer);
        const auto after = stack.keyboard_focus();
        ASSERT_EQ(after.has_value(), test.expected.pid.has_value());
        if (after) {
            EXPECT_EQ(after->pid, test.expected.pid);
            EXPECT_EQ(after->title, test.expected.title);
            EXPECT_EQ(after->origin().x, test.expected.origin.x);
            EXPECT_EQ(after->origin().y, test.expected.origin.y);
        }
        XDestroyWindow(display, viewer);
        XDestroyWindow(display, editor);
        XSync(display, False);
    }
}

// An application that sits idle makes no calls; what the server reports of the desktop meanwhile must not
// pile up unread on the stack's connection (in the server's memory, without bound).
TEST_F(WindowStackTest, ReportsAreTakenInWhileNoCallIsMade) {
    Display* connection = *open_display("");
    WindowStack stack(connection);
    const Window client = windows.top({700, 600, 120, 80}, {2101, "Clock 0", "Clock", {}, {}});
    ASSERT_FALSE(stack.viewable_windows().empty());  // from here on the window is watched
    const auto unread = [&] {
        int bytes = 0;
        ioctl(ConnectionNumber(connection), FIONREAD, &bytes);
        return bytes;
    };
    // A window retitled every moment and moved about, as clocks, terminals and users do.
    for (int tick = 1; tick <= 400; ++tick) {
        windows.set_utf8(client, "_NET_WM_NAME", "Clock " + std::to_string(tick));
        XMoveWindow(windows.display(), client, 700 + tick % 50, 600);
    }
    XSync(windows.display(), False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (unread() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(unread(), 0);
    // And what was taken in is what the next answer holds.
    const auto shown = stack.shown_windows_of(2101);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().title, "Clock 400");
    EXPECT_EQ(shown.front().origin().x, 700);
}

// A stack ends with whatever made it (a capture, a Test's answer, the exit): its reader of the server's
// reports is woken at the end, never waited for until its wait for the next report runs out.
TEST_F(WindowStackTest, AStacksEndDoesNotWaitForItsReader) {
    using Clock = std::chrono::steady_clock;
    constexpr int stacks = 10;
    Clock::duration ending{};
    for (int round = 0; round < stacks; ++round) {
        auto stack = std::make_unique<WindowStack>(*open_display(""));
        ASSERT_FALSE(stack->viewable_windows().empty());
        // The reader is in its wait by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = Clock::now();
        stack.reset();
        ending += Clock::now() - start;
    }
    // Loose: the ends are far quicker; a reader waited for would add a good part of its wait to each.
    EXPECT_LT(ending, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace pelliquart::platform::x11
