// The X window stack as the user sees it: which top-level window is on top at a point, the client window that
// a window manager's frame holds, and what that client says of itself (its process, title, kind and the
// invisible border a toolkit draws around it); which window holds the keyboard focus, and bringing a window
// forward.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {

struct XConnection;

struct Extents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool contains(const Extents& rect, Point point);

// The client window of a top-level window: where its application draws, and what it says of itself.
struct ClientWindow {
    std::optional<std::int32_t> pid;  // nothing when the window names none
    bool popup = false;               // placed by its application past the window manager: a menu, a list
    Extents client;                   // on the screen
    // The invisible border that a toolkit drawing its own decorations puts around the window (for its
    // shadow): left, right, top, bottom, where the window announces it. Never negative, nor wider than any
    // window; whether it fits this window is inside_border's to tell.
    std::optional<std::array<int, 4>> border;
    std::string title;
    std::string window_class;  // WM_CLASS's class part
    // Found at a point of the window manager's frame around the client (its title bar, buttons or border),
    // where the window manager takes the input.
    bool on_frame = false;
    unsigned long id = 0;  // the client window
    // What kind of window its application says it is: its window type's last word in lower case ("normal",
    // "dialog"), whether it is transient for another window, and its role; empty where it says nothing.
    std::string window_type;
    bool transient = false;
    std::string role;

    // The part of the window its application draws, past the invisible border; nothing where the window
    // announces no border, or one that would leave nothing of it.
    std::optional<Extents> inside_border() const;
    // Where the drawn window begins on the screen.
    Point origin() const;
    // Input to the invisible border goes to whatever lies below it.
    bool takes(Point point) const;
};

// What the client window says of itself in the form the rest of the system keeps (`application` left out).
ScreenWindow screen_window_of(const ClientWindow& window);

// What a process's windows say of the application they belong to; empty where none says it.
struct WindowNames {
    std::string reverse_dns;  // the toolkit's application id or desktop file name
    std::string window_class;
};

// Of the viewable windows of an application's process, the one that shows its window named `title`: the
// one of that title; else, where the toolkit titles the window otherwise than it names it (a modification
// mark, the application's name appended), the one that the name matches best and better than the name of any
// other window of the application (`other_titles`, asked only then) does; else the only one that no other
// window's name matches. Nothing where none or several are left: a minimised window is not shown by its
// process's other window.
std::optional<ClientWindow> choose_shown_window(
    std::vector<ClientWindow> shown, const std::optional<std::string>& title,
    const std::function<std::vector<std::string>()>& other_titles);

// Reads the stack of one display; safe from any thread. What a window says of itself but its title (where it
// is, which window is its client, its process, kind and shadow border) is read once and then followed through
// what the server reports of the window, taken in at each call and, between calls, by a thread of the stack's
// own; titles are read at each call, but for the keyboard focus's, which is followed too.
class WindowStack {
  public:
    // Takes over `display`, opened with `open_display`.
    explicit WindowStack(Display* display);
    // Reads through `connection`, which it shares: under the connection's own lock, so that what its other
    // users send and what the stack asks never interleave.
    explicit WindowStack(std::shared_ptr<XConnection> connection);
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;
    ~WindowStack();

    // Every viewable top-level window, the topmost first.
    // With `taking`, only the first of them that takes input at that point, read alone: a window manager's
    // frame takes it, while a toolkit's shadow border lets it through to the window below.
    std::vector<ClientWindow> viewable_windows(std::optional<Point> taking = std::nullopt);
    // The window that takes input at the point; nothing over the bare desktop.
    std::optional<ClientWindow> top_window_at(Point point);
    // The child of the root `window` as its client describes itself now, mapped or not, with its place on
    // the screen; nothing when it is gone.
    std::optional<ClientWindow> describe(unsigned long window);
    WindowNames names_of(std::int32_t pid);
    // What names_of answers, for every process that has a top-level window, read in one pass.
    std::map<std::int32_t, WindowNames> names_by_process();
    // The process's viewable top-level windows (pop-ups left out), the topmost first.
    std::vector<ClientWindow> shown_windows_of(std::int32_t pid);
    // The window the pointer is in, as the server answers it once it has handled every input posted before
    // the call: the window that a press posted just before took. Nothing over the bare desktop.
    std::optional<ClientWindow> window_under_pointer();
    // The client window that holds the keyboard focus, the window the pointer is in where the focus follows
    // the pointer (PointerRoot); nothing when none does (the focus on the root or on no window at all).
    // Asked before every key a playback types: the answer is read once and then kept until the server
    // reports the focus leaving its window, a change of that window, or a window below the root mapped,
    // unmapped, moved or restacked. While it is being asked, the stack's own thread reads it anew as soon as
    // such a report comes in, so that the next question finds it ready instead of waiting on the server.
    std::optional<ClientWindow> keyboard_focus();
    // Asks for the client window to be brought forward and focused: under a window manager by the EWMH
    // activation request of a tool (the window manager decides; a client's own raise would be undone),
    // without one by raising it and giving it the focus directly. False when the window is gone.
    bool activate(unsigned long client);
    // Whether a window manager runs on the display: it names a live window of its own on the root.
    bool has_window_manager();

    // What may be done with the stack while the server is held. Only with_server_held makes one.
    class Held {
      public:
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        // As WindowStack::top_window_at, but for the title, which is left empty.
        std::optional<ClientWindow> top_window_at(Point point);

      private:
        friend class WindowStack;
        explicit Held(WindowStack& stack) : stack_(stack) {}
        WindowStack& stack_;
    };
    // Runs `act` with the stack's lock taken and the server grabbed by the stack's connection, so that no
    // other client can map, raise or move a window between what `act` looks at and what it sends: the server
    // handles every request `act` makes before it lets go. `act` sends on the stack's connection only (the
    // shared one, whose lock it then holds): any other connection to the display would wait for an answer
    // that never comes while the server is held. It keeps to a few round trips, since every other client
    // of the display waits for it.
    void with_server_held(const std::function<void(Held&)>& act);

  private:
    class Section;
    // How the keyboard focus's windows came to be watched for a read of it.
    enum class FocusWatch { Unwatched, Already, Begun };

    // What both constructors do: the atoms, the watch on the root, the follower.
    void start();
    // Whether the title is read along with the rest.
    enum class Title { Read, Left };
    // viewable_windows, with the lock held.
    std::vector<ClientWindow> read_viewable_windows(std::optional<Point> taking, Title title);
    bool window_manager_runs();
    // A child of the root as read once and then as the server reported its changes: where it is, whether it
    // shows, whether its application placed it past the window manager.
    struct TopWindow {
        Extents at;  // its outer corner, relative to the root, and its size inside the border
        int border_width = 0;
        bool viewable = false;
        bool popup = false;
    };
    // What a top-level window's client says of itself that lasts until the server reports a change to either
    // window, which are both watched for it from before they are read: which window the client is, its
    // process, class, kind and shadow border, and where it sits in the top-level window.
    struct KnownClient {
        Window client = 0;
        bool popup = false;           // read as a pop-up, which has no client inside it
        ClientWindow lasting;         // all but its title and place: id, pid, class, kind, border
        Extents placed;               // its inside, in the top-level window's; unused where the two are one
        std::vector<Window> watched;  // the top-level window first, then such children as tell the answer
    };

    // Which of the stack's answers rely on what the server reports of one window, and so what the window is
    // watched for: event_mask makes the events asked of it from this alone. What each report changes:
    // - a child of the root made, mapped, unmapped, moved, restacked, reparented or destroyed, reported to
    //   the root: top_windows_ follows it, and the keyboard focus's answer is dropped;
    // - a known client's top-level window mapped, unmapped, reparented or destroyed, a child of it made,
    //   destroyed, mapped, unmapped or restacked, the client moved or resized in it, or a lasting property of
    //   it changed: the client is forgotten (the top-level window's own moves are top_windows_' to follow);
    // - a lasting property of a child that tells a known client's answer changed: the client is forgotten;
    // - the keyboard focus coming to or leaving its top-level window, or anything else reported of that
    //   window or of the focus's client (watched for its own moves, unmapping and properties) but a change
    //   of a property that the answer does not hold: the focus's answer is dropped;
    // - a window destroyed: whatever relies on it forgets it, since the server may give its number to
    //   another window.
    struct Interest {
        // The root, for top_windows_ and the keyboard focus's answer.
        bool root = false;
        // The known clients read of it (by their top-level window): itself, or its parent.
        std::vector<Window> clients;
        // The top-level window and the client window that hold the keyboard focus.
        bool focus_top = false;
        bool focus_client = false;

        bool empty() const { return !root && clients.empty() && !focus_top && !focus_client; }
    };

    // What the client says of itself, put into `found`.
    void read_client(Window client, ClientWindow& found);
    // The part of it that is followed through the server's reports: process, class, kind, shadow border.
    void read_lasting(Window client, ClientWindow& found);
    // The title, read at every call instead: applications retitle their windows all the time, and a title
    // a moment old may find another window.
    void read_title(Window client, ClientWindow& found);
    // The child of the root as known or read now; nothing when it is gone.
    std::optional<TopWindow> top_window(Window window);
    // What the client of the top-level window `window` says of itself and where it is on the screen.
    std::optional<ClientWindow> describe_top(Window window, const TopWindow& top, Title title = Title::Read);
    // window_under_pointer, with the connection's lock held.
    std::optional<ClientWindow> under_pointer();
    // What holds the keyboard focus, read from the server; `focus` is where the server puts it.
    std::optional<ClientWindow> read_keyboard_focus(Window focus);
    // Reads the keyboard focus's answer and keeps it where its windows are watched for what may change it.
    std::optional<ClientWindow> read_and_keep_focus();
    // Reads the kept answer anew once a report has dropped it, while a caller is asking for it.
    void refresh_keyboard_focus();
    // Watches the top-level window that holds `focus` for the focus leaving it, and `client` for a change
    // of what it says: whether they were watched already, from before the call, or are now.
    FocusWatch watch_focus(Window focus, Window client);
    // Follows a change of a child of the root, reported to the root.
    void follow_top_window(const XEvent& event);
    // The client of the viewable top-level window `top`, as known or read now; nothing when it is gone.
    std::optional<KnownClient> known_client(Window top, bool popup);
    // Takes in every report that the server sent up to its last reply, each dropping or changing what it
    // makes wrong.
    void take_in_reports();
    void take_in(const XEvent& event);

    // The events asked of a window: what each answer that relies on it needs reported.
    static long event_mask(Window window, const Interest& interest);
    // Changes who relies on `window`'s reports, and asks the server for the events that then follow.
    void watch(Window window, const std::function<void(Interest&)>& change);
    // The known client of top-level window `top` watches `window` (the top-level window, or a child of it);
    // unwatch_client undoes it.
    void watch_client(Window window, Window top);
    void unwatch_client(Window window, Window top);
    // Forgets whatever relies on a window that is gone, without asking anything more of it.
    void forget_window(Window destroyed);
    // Reports that a call's round trips read in stay queued, where the follower's wait does not see them:
    // it is woken to take them in now rather than with the next report.
    void hand_over_queued_reports();
    // Takes in the server's reports as they come while no call is made: left unread, they would pile up in
    // the server for as long as the application sits idle, with every window moved or retitled on the
    // desktop.
    void follow_reports(std::stop_token stop);
    // Forgets the client known of top-level window `top`; `destroyed`, a window it watches, is gone.
    void forget_client(Window top, Window destroyed = 0);
    void stop_watching(const KnownClient& known, Window destroyed = 0);
    bool lasting_atom(Atom atom) const;
    std::string atom_name(Atom atom);
    WindowNames& add_names(Window window, WindowNames& names);
    Window client_of(Window frame);
    // Of a frame's children, the client; the frame itself where none is.
    Window client_among(Window frame, const std::vector<Window>& children);
    std::optional<std::int32_t> window_pid(Window window);
    // The process the first of `children` that names one names.
    std::optional<std::int32_t> pid_among(const std::vector<Window>& children);
    std::vector<Window> windows_of(std::int32_t pid);
    std::string class_of(Window window);

    // The connection that the stack shares with others, where it reads through one.
    std::shared_ptr<XConnection> shared_;
    std::mutex own_mutex_;
    std::mutex& mutex_;  // the X connection's: its own, or the shared connection's
    Display* display_;
    Atom pid_atom_ = 0;
    Atom gtk_id_atom_ = 0;
    Atom desktop_file_atom_ = 0;
    Atom net_name_atom_ = 0;
    Atom wm_state_atom_ = 0;
    Atom frame_extents_atom_ = 0;
    Atom window_type_atom_ = 0;
    Atom role_atom_ = 0;
    Atom active_window_atom_ = 0;
    Atom wm_check_atom_ = 0;
    // The window types seen, each asked of the server once: an atom's name never changes.
    std::map<Atom, std::string> atom_names_;
    // The root's children; each is read once, then followed through what the server reports to the root.
    std::map<Window, TopWindow> top_windows_;
    // By top-level window; only windows that stay mapped and unchanged stay in it.
    std::map<Window, KnownClient> known_clients_;
    // By window: every window watched, and no other.
    std::map<Window, Interest> interests_;
    // An event counter that a stop or a call leaving reports queued writes to, ending the follower's wait at
    // once.
    int wake_ = -1;
    // The top-level window that held the keyboard focus when it was last read, and its client, while
    // they are watched for it.
    Window focus_top_ = 0;
    Window focus_client_ = 0;
    // The last keyboard_focus answer, while nothing reported since can have changed it.
    std::optional<std::optional<ClientWindow>> known_focus_;
    // Whether the last answer read was kept, and when the focus was last asked: the follower reads it anew
    // only for a caller that asks for it again and again.
    bool focus_followed_ = false;
    std::chrono::steady_clock::time_point focus_asked_at_{};
    std::jthread follower_;  // last: it reads the members above, and is stopped and joined first
};

}  // namespace pelliquart::platform::x11
