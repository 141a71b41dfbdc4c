#include "platform/x11/private/window_stack.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/window_titles.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/property_items.h"
#include "platform/x11/private/text_property.h"

namespace pelliquart::platform::x11 {
namespace {

std::vector<unsigned long> read_cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::vector<Window> child_windows(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        list.assign(children, children + count);
    }
    if (children) XFree(children);
    return list;
}

// Takes in every error of the requests made so far: where the last of them was answered, they have all
// come in already, since the server answers and reports errors in the order of the requests; else after a
// round trip.
void settle(Display* display) {
    if (LastKnownRequestProcessed(display) + 1 != NextRequest(display)) XSync(display, False);
}

// How long after the keyboard focus was last asked the follower still reads it anew after a change: a
// playback asks before every key, keys come far closer together, and an application that has stopped asking
// should not read the focus at every change of the desktop.
constexpr auto focus_refresh_window = std::chrono::seconds(5);
// Reads of the focus one wake of the follower makes at most, each after reports that came in during the
// last: a desktop that changes without pause is left to the next question.
constexpr int focus_refresh_rounds = 3;

}  // namespace

// The connection held for one call. Reports that its round trips read in are handed to the follower before
// the connection is let go.
class WindowStack::Section {
  public:
    explicit Section(WindowStack& stack) : stack_(stack), lock_(stack.mutex_) {}
    ~Section() { stack_.hand_over_queued_reports(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    WindowStack& stack_;
    std::lock_guard<std::mutex> lock_;
};

std::string WindowStack::class_of(Window window) {
    return read_window_class(display_, window);
}

bool contains(const Extents& rect, Point point) {
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.y >= rect.y &&
           point.x < double(rect.x) + rect.width && point.y < double(rect.y) + rect.height;
}

std::optional<Extents> ClientWindow::inside_border() const {
    if (!border) return std::nullopt;
    const auto& [left, right, top, bottom] = *border;
    if (left < 0 || right < 0 || top < 0 || bottom < 0) return std::nullopt;
    // In 64 bits: each side is whatever another client wrote.
    const std::int64_t width = std::int64_t(client.width) - left - right;
    const std::int64_t height = std::int64_t(client.height) - top - bottom;
    // A border that leaves nothing of the window is no toolkit's shadow: the window is taken as it is.
    if (width <= 0 || height <= 0) return std::nullopt;
    // Each side is now less than the window's size, so the corner stays inside the window.
    return Extents{int(std::int64_t(client.x) + left), int(std::int64_t(client.y) + top), int(width),
                   int(height)};
}

Point ClientWindow::origin() const {
    const auto drawn = inside_border().value_or(client);
    return {double(drawn.x), double(drawn.y)};
}

bool ClientWindow::takes(Point point) const {
    return contains(inside_border().value_or(client), point);
}

ScreenWindow screen_window_of(const ClientWindow& window) {
    ScreenWindow seen;
    seen.pid = window.pid;
    if (!window.title.empty()) seen.title = window.title;
    const auto drawn = window.inside_border().value_or(window.client);
    seen.origin = {double(drawn.x), double(drawn.y)};
    seen.area = Rect{seen.origin.x, seen.origin.y, double(drawn.width), double(drawn.height)};
    if (!window.window_class.empty()) seen.window_class = window.window_class;
    if (!window.window_type.empty()) seen.window_type = window.window_type;
    seen.transient = window.transient;
    if (!window.role.empty()) seen.role = window.role;
    seen.id = window.id;
    seen.popup = window.popup;
    return seen;
}

std::optional<ClientWindow> choose_shown_window(
    std::vector<ClientWindow> shown, const std::optional<std::string>& title,
    const std::function<std::vector<std::string>()>& other_titles) {
    for (auto& window : shown) {
        if (title && window.title == *title) return std::move(window);
    }
    if (shown.empty() || (shown.size() == 1 && !title)) {
        if (shown.size() != 1) return std::nullopt;
        return std::move(shown.front());
    }
    const auto others = other_titles();
    // How well the application's other windows' names name a window: one of them may be its name.
    const auto named_by_others = [&](const ClientWindow& window) {
        auto best = TitleMatch::Unrelated;
        for (const auto& other : others)
            best = std::max(best, match_title(other, window.title));
        return best;
    };
    // A toolkit may title the window otherwise than it names it (marks, the application's name appended):
    // the one window that the name matches best, better than any other window's name does.
    if (title) {
        ClientWindow* best = nullptr;
        auto best_match = TitleMatch::Unrelated;
        bool tied = false;
        for (auto& window : shown) {
            const auto match = match_title(*title, window.title);
            if (match == TitleMatch::Unrelated || match <= named_by_others(window)) continue;
            if (match > best_match) {
                best = &window;
                best_match = match;
                tied = false;
            } else if (match == best_match) {
                tied = true;
            }
        }
        if (best && !tied) return std::move(*best);
    }
    std::erase_if(shown, [&](const ClientWindow& window) {
        return !window.title.empty() && named_by_others(window) != TitleMatch::Unrelated;
    });
    if (shown.size() != 1) return std::nullopt;
    return std::move(shown.front());
}

WindowStack::WindowStack(Display* display) : mutex_(own_mutex_), display_(display) {
    start();
}

WindowStack::WindowStack(std::shared_ptr<XConnection> connection)
    : shared_(std::move(connection)), mutex_(shared_->mutex), display_(shared_->display) {
    start();
}

void WindowStack::start() {
    // A shared connection's other users may be sending on it already.
    std::unique_lock lock(mutex_);
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    gtk_id_atom_ = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
    desktop_file_atom_ = XInternAtom(display_, "_KDE_NET_WM_DESKTOP_FILE", False);
    net_name_atom_ = XInternAtom(display_, "_NET_WM_NAME", False);
    wm_state_atom_ = XInternAtom(display_, "WM_STATE", False);
    frame_extents_atom_ = XInternAtom(display_, "_GTK_FRAME_EXTENTS", False);
    window_type_atom_ = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    role_atom_ = XInternAtom(display_, "WM_WINDOW_ROLE", False);
    active_window_atom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    wm_check_atom_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    // From before any window is read: what the windows below the root do from then on is reported.
    watch(DefaultRootWindow(display_), [](Interest& interest) { interest.root = true; });
    XFlush(display_);
    lock.unlock();
    // Without it a stop is seen within one wait of the follower instead of at once.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    follower_ = std::jthread([this](std::stop_token stop) { follow_reports(std::move(stop)); });
}

WindowStack::~WindowStack() {
    follower_.request_stop();
    if (follower_.joinable()) follower_.join();
    if (wake_ >= 0) close(wake_);
    if (!shared_) {
        close_display(display_);
        return;
    }
    // The connection lives on for its other users: nothing it watched for the stack may keep reporting to it.
    std::lock_guard lock(mutex_);
    for (const auto& [window, interest] : interests_)
        XSelectInput(display_, window, NoEventMask);
    interests_.clear();
    known_clients_.clear();
    XSync(display_, True);
    take_x_error(display_);
}

void WindowStack::follow_reports(std::stop_token stop) {
    // The stack's end wakes the wait rather than waiting it out: the exit ends every stack of the process.
    const std::stop_callback wake_at_stop(stop, [this] {
        const std::uint64_t one = 1;
        if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
    });
    constexpr int wait_ms = 200;
    const int descriptor = ConnectionNumber(display_);
    while (!stop.stop_requested()) {
        // A descriptor below zero is left out of the poll.
        std::array<pollfd, 2> waited{pollfd{descriptor, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        if (poll(waited.data(), waited.size(), wait_ms) <= 0) continue;
        if (stop.stop_requested()) return;
        const auto& readable = waited[0];
        if (readable.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        const bool handed_over = waited[1].revents & POLLIN;
        if (handed_over) {
            std::uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
        if (!(readable.revents & POLLIN) && !handed_over) continue;
        // A call under way reads the connection itself; this waits for it, then finds little or nothing left.
        std::lock_guard lock(mutex_);
        take_in_reports();
        refresh_keyboard_focus();
        // Stops watching what was forgotten now, not at the next call, and leaves no error of a window gone
        // meanwhile for whoever asks the connection next.
        settle(display_);
        take_x_error(display_);
    }
}

void WindowStack::hand_over_queued_reports() {
    if (wake_ < 0 || XEventsQueued(display_, QueuedAlready) == 0) return;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

std::vector<ClientWindow> WindowStack::viewable_windows(std::optional<Point> taking) {
    Section section(*this);
    return read_viewable_windows(taking, Title::Read);
}

void WindowStack::with_server_held(const std::function<void(Held&)>& act) {
    Section section(*this);
    XGrabServer(display_);
    // Let go however `act` ends, once the server has handled everything it asked for.
    struct Release {
        Display* display;
        ~Release() {
            settle(display);
            XUngrabServer(display);
            XFlush(display);
        }
    } release{display_};
    Held held(*this);
    act(held);
}

std::optional<ClientWindow> WindowStack::Held::top_window_at(Point point) {
    auto windows = stack_.read_viewable_windows(point, Title::Left);
    if (windows.empty()) return std::nullopt;
    return std::move(windows.front());
}

std::vector<ClientWindow> WindowStack::read_viewable_windows(std::optional<Point> taking, Title title) {
    const Window root = DefaultRootWindow(display_);
    auto windows = child_windows(display_, root);
    take_in_reports();
    // Windows no longer below the root are not asked of again.
    auto present = windows;
    std::sort(present.begin(), present.end());
    std::erase_if(top_windows_, [&](const auto& known) {
        return !std::binary_search(present.begin(), present.end(), known.first);
    });
    std::vector<ClientWindow> list;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        const auto top = top_window(*window);
        if (!top || !top->viewable) continue;
        if (taking && !contains(top->at, *taking)) continue;
        auto found = describe_top(*window, *top, title);
        if (!found) continue;
        if (taking) {
            if (found->id != *window && !contains(found->client, *taking)) {
                found->on_frame = true;
            } else if (!found->takes(*taking)) {
                continue;
            }
        }
        list.push_back(std::move(*found));
        if (taking) break;
    }
    settle(display_);
    take_x_error(display_);
    return list;
}

std::optional<ClientWindow> WindowStack::describe_top(Window window, const TopWindow& top, Title title) {
    auto known = known_client(window, top.popup);
    if (!known) return std::nullopt;
    ClientWindow found = std::move(known->lasting);
    found.popup = top.popup;
    const Window client = known->client;
    found.client = top.at;
    if (client != window) {
        // The frame is the root's child and the client the frame's: the client's place on the screen
        // follows from both, without asking the server to translate it.
        const auto& placed = known->placed;
        found.client = {top.at.x + top.border_width + placed.x, top.at.y + top.border_width + placed.y,
                        placed.width, placed.height};
    }
    if (title == Title::Read) read_title(client, found);
    return found;
}

std::optional<ClientWindow> WindowStack::window_under_pointer() {
    Section section(*this);
    auto found = under_pointer();
    settle(display_);
    take_x_error(display_);
    return found;
}

std::optional<ClientWindow> WindowStack::under_pointer() {
    const Window root = DefaultRootWindow(display_);
    Window pointer_root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int inside_x = 0;
    int inside_y = 0;
    unsigned int buttons = 0;
    // The server's own answer, past any toolkit's shadow border whose input it lets through: the window that
    // input at the pointer went to, since the server handles input before the requests that come after it.
    if (!XQueryPointer(display_, root, &pointer_root, &child, &x, &y, &inside_x, &inside_y, &buttons) ||
        child == 0)
        return std::nullopt;
    // Every change reported before the answer (a window mapped there just now) is taken in first.
    take_in_reports();
    auto top = top_window(child);
    if (!top) return std::nullopt;
    auto found = describe_top(child, *top);
    if (!found) return std::nullopt;
    if (found->id != child && !contains(found->client, {double(x), double(y)})) found->on_frame = true;
    return found;
}

std::optional<WindowStack::TopWindow> WindowStack::top_window(Window window) {
    if (const auto known = top_windows_.find(window); known != top_windows_.end()) return known->second;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    TopWindow top{{attributes.x, attributes.y, attributes.width, attributes.height},
                  attributes.border_width,
                  attributes.map_state == IsViewable,
                  attributes.override_redirect == True};
    // Bounded: past it, the rest are read afresh each time.
    constexpr std::size_t top_window_limit = 4096;
    if (top_windows_.size() < top_window_limit) top_windows_.emplace(window, top);
    return top;
}

void WindowStack::follow_top_window(const XEvent& event) {
    const auto known_as = [&](Window window) {
        const auto known = top_windows_.find(window);
        return known == top_windows_.end() ? nullptr : &known->second;
    };
    switch (event.type) {
        case ConfigureNotify:
            if (auto* known = known_as(event.xconfigure.window)) {
                const auto& moved = event.xconfigure;
                known->at = {moved.x, moved.y, moved.width, moved.height};
                known->border_width = moved.border_width;
                known->popup = moved.override_redirect == True;
            }
            return;
        case MapNotify:
            if (auto* known = known_as(event.xmap.window)) {
                known->viewable = true;
                known->popup = event.xmap.override_redirect == True;
            }
            return;
        case UnmapNotify:
            if (auto* known = known_as(event.xunmap.window)) known->viewable = false;
            return;
        // Gone, moved under another window or here from one, or moved along with its parent: read when next
        // asked.
        case DestroyNotify:
            top_windows_.erase(event.xdestroywindow.window);
            return;
        case ReparentNotify:
            top_windows_.erase(event.xreparent.window);
            return;
        case GravityNotify:
            top_windows_.erase(event.xgravity.window);
            return;
        default:  // a window's coming or a change of order, which is read each time
            return;
    }
}

std::optional<WindowStack::KnownClient> WindowStack::known_client(Window top, bool popup) {
    take_in_reports();
    if (const auto known = known_clients_.find(top); known != known_clients_.end()) {
        // Whether it is a pop-up is as the window last mapped or moved; a change since is read anew.
        if (known->second.popup == popup) return known->second;
        forget_client(top);
    }
    // Every window is watched before anything is read of it, so that any change after the reads is reported.
    watch_client(top, top);
    take_x_error(display_);  // so that an error from here on is of a window gone while it is read
    KnownClient known;
    known.popup = popup;
    known.client = top;
    known.watched = {top};
    // Few children are watched; a window with more is read afresh each time. A window manager's frame holds
    // its decorations as its children, Openbox's over fifty: a lower limit would have every framed window
    // read child by child at every lookup, a round trip or two each.
    constexpr std::size_t watched_children_limit = 64;
    bool lasting = true;
    std::optional<std::vector<Window>> children;  // read only where they decide the answer
    const auto children_of_top = [&]() -> const std::vector<Window>& {
        if (children) return *children;
        // A child's coming or going is reported to `top`; what a child says, to the child.
        children = child_windows(display_, top);
        if (children->size() > watched_children_limit) {
            lasting = false;
            return *children;
        }
        for (const Window child : *children) {
            watch_client(child, top);
            known.watched.push_back(child);
        }
        return *children;
    };
    if (!popup && read_cardinals(display_, top, wm_state_atom_, wm_state_atom_).empty())
        known.client = client_among(top, children_of_top());
    read_lasting(known.client, known.lasting);
    if (!known.lasting.pid && known.client == top) {
        known.lasting.pid = pid_among(children_of_top());
    }
    if (known.client != top) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, known.client, &attributes)) {
            stop_watching(known);
            return std::nullopt;
        }
        known.placed = {attributes.x + attributes.border_width, attributes.y + attributes.border_width,
                        attributes.width, attributes.height};
    }
    // Bounded: a desktop shows far fewer windows; past it, the rest are read afresh each time.
    constexpr std::size_t known_client_limit = 256;
    if (take_x_error(display_) || !lasting || known_clients_.size() >= known_client_limit) {
        stop_watching(known);
        return known;
    }
    known_clients_.emplace(top, known);
    return known;
}

void WindowStack::take_in_reports() {
    // Every report the server sent before its last reply has come in by now (with any sent since, read from
    // the connection without waiting): every change up to that moment.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        take_in(event);
    }
}

void WindowStack::take_in(const XEvent& event) {
    // A window manager telling its client where the frame went, no change of the client.
    if (event.xany.send_event) return;
    // The focus coming and going changes nothing that a client says of itself.
    if (event.type == FocusIn || event.type == FocusOut) {
        known_focus_.reset();
        return;
    }
    const Window destroyed = event.type == DestroyNotify ? event.xdestroywindow.window : 0;
    if (destroyed != 0) forget_window(destroyed);
    const auto found = interests_.find(event.xany.window);
    if (found == interests_.end()) return;
    const auto& interest = found->second;
    if (interest.root) {
        follow_top_window(event);
        known_focus_.reset();
        return;
    }
    if (interest.focus_top || interest.focus_client) {
        // An application stamps its window at every key it takes (_NET_WM_USER_TIME): only what the answer
        // holds counts.
        const Atom atom = event.type == PropertyNotify ? event.xproperty.atom : None;
        if (event.type != PropertyNotify || lasting_atom(atom) || atom == net_name_atom_ ||
            atom == XA_WM_NAME)
            known_focus_.reset();
    }
    const auto changes_client = [&](Window top) {
        switch (event.type) {
            case PropertyNotify:
                return lasting_atom(event.xproperty.atom);
            case ConfigureNotify: {
                // The top-level window's own place is read each time; its client's place in it is known.
                if (event.xconfigure.event != top || event.xconfigure.window == top) return false;
                const auto known = known_clients_.find(top);
                return known != known_clients_.end() && known->second.client == event.xconfigure.window;
            }
            default:
                return true;
        }
    };
    // Forgetting a client changes the table.
    std::vector<Window> changed;
    for (const Window top : interest.clients) {
        if (changes_client(top)) changed.push_back(top);
    }
    for (const Window top : changed)
        forget_client(top, destroyed);
}

void WindowStack::forget_window(Window destroyed) {
    const auto found = interests_.find(destroyed);
    if (found == interests_.end()) return;
    const auto clients = found->second.clients;
    for (const Window top : clients)
        forget_client(top, destroyed);
    if (destroyed == focus_top_ || destroyed == focus_client_) known_focus_.reset();
    if (destroyed == focus_top_) focus_top_ = 0;
    if (destroyed == focus_client_) focus_client_ = 0;
    // Never asked anything again: a window made later may be given its number.
    interests_.erase(destroyed);
}

void WindowStack::forget_client(Window top, Window destroyed) {
    const auto known = known_clients_.find(top);
    if (known == known_clients_.end()) return;
    stop_watching(known->second, destroyed);
    known_clients_.erase(known);
}

void WindowStack::stop_watching(const KnownClient& known, Window destroyed) {
    const Window top = known.watched.front();
    for (const Window window : known.watched) {
        // A window gone can no longer be asked anything.
        if (window == destroyed) {
            if (const auto found = interests_.find(window); found != interests_.end())
                std::erase(found->second.clients, top);
            continue;
        }
        unwatch_client(window, top);
    }
}

long WindowStack::event_mask(Window window, const Interest& interest) {
    long mask = NoEventMask;
    // A child of the root made, mapped, moved, restacked or gone.
    if (interest.root) mask |= SubstructureNotifyMask;
    for (const Window top : interest.clients) {
        // The top-level window: its own changes, its children's and its properties; a child: its properties.
        mask |= top == window ? StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask
                              : PropertyChangeMask;
    }
    if (interest.focus_top) mask |= FocusChangeMask;
    // The focus's client: what it says of itself, and its place, which a window manager may change inside a
    // frame that stays where it is.
    if (interest.focus_client) mask |= PropertyChangeMask | StructureNotifyMask;
    return mask;
}

void WindowStack::watch(Window window, const std::function<void(Interest&)>& change) {
    const auto found = interests_.try_emplace(window).first;
    change(found->second);
    XSelectInput(display_, window, event_mask(window, found->second));
    if (found->second.empty()) interests_.erase(found);
}

void WindowStack::watch_client(Window window, Window top) {
    watch(window, [&](Interest& interest) {
        if (std::find(interest.clients.begin(), interest.clients.end(), top) == interest.clients.end())
            interest.clients.push_back(top);
    });
}

void WindowStack::unwatch_client(Window window, Window top) {
    watch(window, [&](Interest& interest) { std::erase(interest.clients, top); });
}

bool WindowStack::lasting_atom(Atom atom) const {
    return atom == pid_atom_ || atom == wm_state_atom_ || atom == XA_WM_CLASS || atom == window_type_atom_ ||
           atom == XA_WM_TRANSIENT_FOR || atom == role_atom_ || atom == frame_extents_atom_;
}

void WindowStack::read_client(Window client, ClientWindow& found) {
    read_lasting(client, found);
    read_title(client, found);
}

void WindowStack::read_lasting(Window client, ClientWindow& found) {
    found.id = client;
    const auto pid = read_cardinals(display_, client, pid_atom_, XA_CARDINAL);
    if (!pid.empty()) found.pid = pid_item(pid[0]);
    found.window_class = class_of(client);
    const auto types = read_cardinals(display_, client, window_type_atom_, XA_ATOM);
    if (!types.empty()) {
        // "_NET_WM_WINDOW_TYPE_DIALOG" is a "dialog"; a toolkit's own types after it only refine it.
        auto name = atom_name(Atom(types.front()));
        constexpr std::string_view prefix = "_NET_WM_WINDOW_TYPE_";
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
        for (auto& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        found.window_type = std::move(name);
    }
    Window owner = 0;
    found.transient = XGetTransientForHint(display_, client, &owner) && owner != 0;
    // A window that names no type is a normal one, or a dialog where it is transient for another.
    if (found.window_type.empty()) found.window_type = found.transient ? "dialog" : "normal";
    found.role = read_text_property(display_, client, role_atom_);
    const auto border = read_cardinals(display_, client, frame_extents_atom_, XA_CARDINAL);
    if (border.size() == 4) found.border = frame_extents_items({border[0], border[1], border[2], border[3]});
}

void WindowStack::read_title(Window client, ClientWindow& found) {
    found.title = read_window_title(display_, client, net_name_atom_);
}

std::string WindowStack::atom_name(Atom atom) {
    if (const auto known = atom_names_.find(atom); known != atom_names_.end()) return known->second;
    std::string name;
    if (char* text = XGetAtomName(display_, atom)) {
        name = text;
        XFree(text);
    }
    // Bounded: a desktop's windows name a handful of types. A number that names no atom (another client may
    // write any) is not kept: the server may give it to an atom later.
    constexpr std::size_t atom_name_limit = 256;
    if (!name.empty() && atom_names_.size() < atom_name_limit) atom_names_.emplace(atom, name);
    return name;
}

std::optional<ClientWindow> WindowStack::keyboard_focus() {
    Section section(*this);
    focus_asked_at_ = std::chrono::steady_clock::now();
    take_in_reports();  // taken in at every call, so that reports never pile up
    if (known_focus_) return *known_focus_;
    return read_and_keep_focus();
}

void WindowStack::refresh_keyboard_focus() {
    const auto due = [&] {
        return !known_focus_ && focus_followed_ &&
               std::chrono::steady_clock::now() - focus_asked_at_ < focus_refresh_window;
    };
    for (int round = 0; round < focus_refresh_rounds && due(); ++round) {
        (void)read_and_keep_focus();
        // What came in during the read may have changed it again.
        take_in_reports();
    }
}

std::optional<ClientWindow> WindowStack::read_and_keep_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    auto found = read_keyboard_focus(focus);
    // Where the keyboard follows the pointer, every move of the pointer may change the answer: not kept.
    const auto watch = found && focus > PointerRoot ? watch_focus(focus, found->id) : FocusWatch::Unwatched;
    bool kept = watch != FocusWatch::Unwatched;
    if (watch == FocusWatch::Begun) {
        // Read again now that it is watched: a change while it was first read was not reported. Kept only
        // where the focus did not move meanwhile. Windows watched from before the first read need neither.
        found = read_keyboard_focus(focus);
        Window now = 0;
        XGetInputFocus(display_, &now, &revert);
        kept = found && now == focus && found->id == focus_client_;
    }
    settle(display_);
    if (take_x_error(display_)) kept = false;
    focus_followed_ = kept;
    if (kept) known_focus_ = found;
    return found;
}

WindowStack::FocusWatch WindowStack::watch_focus(Window focus, Window client) {
    const Window root = DefaultRootWindow(display_);
    Window top = focus;
    while (true) {
        Window parent = 0;
        Window top_root = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, top, &top_root, &parent, &children, &count)) return FocusWatch::Unwatched;
        if (children) XFree(children);
        if (parent == root) break;
        if (parent == 0) return FocusWatch::Unwatched;
        top = parent;
    }
    if (top == focus_top_ && client == focus_client_) return FocusWatch::Already;
    const Window was_top = focus_top_;
    const Window was_client = focus_client_;
    focus_top_ = top;
    focus_client_ = client;
    // Each window is watched for the focus as it now stands, keeping what else relies on it.
    const auto refocus = [&](Window window) {
        watch(window, [&](Interest& interest) {
            interest.focus_top = window == focus_top_;
            interest.focus_client = window == focus_client_;
        });
    };
    for (const Window window : {was_top, was_client}) {
        if (window != 0 && window != top && window != client) refocus(window);
    }
    // One gone answers an error.
    XSync(display_, False);
    take_x_error(display_);
    refocus(top);
    if (client != top) refocus(client);
    return FocusWatch::Begun;
}

std::optional<ClientWindow> WindowStack::read_keyboard_focus(Window focus) {
    const Window root = DefaultRootWindow(display_);
    std::optional<ClientWindow> found;
    // The X default without a window manager: the keyboard goes to whichever window the pointer is in.
    if (focus == PointerRoot) found = under_pointer();
    // The focus may rest on a window inside the client (a toolkit's focus proxy) or on the frame around it.
    for (Window window = focus; window > PointerRoot && window != root;) {
        Window parent = 0;
        Window top_root = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &top_root, &parent, &children, &count)) break;
        if (children) XFree(children);
        const bool client = !read_cardinals(display_, window, wm_state_atom_, wm_state_atom_).empty() ||
                            !read_cardinals(display_, window, pid_atom_, XA_CARDINAL).empty();
        if (client || parent == root) {
            const Window client_window = client ? window : client_of(window);
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, client_window, &attributes)) {
                ClientWindow focused;
                int x = 0;
                int y = 0;
                Window child = 0;
                XTranslateCoordinates(display_, client_window, root, 0, 0, &x, &y, &child);
                focused.client = {x, y, attributes.width, attributes.height};
                focused.popup = attributes.override_redirect == True;
                read_client(client_window, focused);
                if (!focused.pid) focused.pid = window_pid(client_window);
                found = std::move(focused);
            }
            break;
        }
        window = parent;
    }
    return found;
}

bool WindowStack::has_window_manager() {
    Section section(*this);
    return window_manager_runs();
}

bool WindowStack::window_manager_runs() {
    const Window root = DefaultRootWindow(display_);
    const auto named = read_cardinals(display_, root, wm_check_atom_, XA_WINDOW);
    if (named.empty()) return false;
    // A window manager that ended leaves its mark behind, naming a window that is gone.
    const auto own = read_cardinals(display_, Window(named.front()), wm_check_atom_, XA_WINDOW);
    XSync(display_, False);
    const bool gone = take_x_error(display_);
    return !gone && !own.empty() && own.front() == named.front();
}

bool WindowStack::activate(unsigned long client) {
    Section section(*this);
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, client, &attributes)) {
        take_x_error(display_);
        return false;
    }
    if (window_manager_runs()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = active_window_atom_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // the request comes from a tool acting for the user
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display_, client);
        XSetInputFocus(display_, client, RevertToParent, CurrentTime);
    }
    XSync(display_, False);
    return !take_x_error(display_);
}

std::optional<ClientWindow> WindowStack::top_window_at(Point point) {
    auto windows = viewable_windows(point);
    if (windows.empty()) return std::nullopt;
    return std::move(windows.front());
}

std::optional<ClientWindow> WindowStack::describe(unsigned long window) {
    std::lock_guard lock(mutex_);
    take_in_reports();
    std::optional<ClientWindow> found;
    if (const auto top = top_window(window)) found = describe_top(window, *top);
    settle(display_);
    take_x_error(display_);
    return found;
}

WindowNames& WindowStack::add_names(Window window, WindowNames& names) {
    if (names.reverse_dns.empty()) names.reverse_dns = read_text_property(display_, window, gtk_id_atom_);
    if (names.reverse_dns.empty())
        names.reverse_dns = read_text_property(display_, window, desktop_file_atom_);
    if (names.window_class.empty()) names.window_class = class_of(window);
    return names;
}

WindowNames WindowStack::names_of(std::int32_t pid) {
    WindowNames names;
    Section section(*this);
    take_in_reports();  // taken in at every call, so that reports never pile up
    for (const Window window : windows_of(pid))
        add_names(window, names);
    settle(display_);
    take_x_error(display_);
    return names;
}

std::map<std::int32_t, WindowNames> WindowStack::names_by_process() {
    std::map<std::int32_t, WindowNames> names;
    Section section(*this);
    take_in_reports();  // taken in at every call, so that reports never pile up
    for (const Window window : child_windows(display_, DefaultRootWindow(display_))) {
        const auto pid = window_pid(window);
        if (!pid) continue;
        auto& own = add_names(window, names[*pid]);
        for (const Window child : child_windows(display_, window))
            add_names(child, own);
    }
    settle(display_);
    take_x_error(display_);
    return names;
}

std::vector<ClientWindow> WindowStack::shown_windows_of(std::int32_t pid) {
    auto windows = viewable_windows();
    std::erase_if(windows, [&](const ClientWindow& window) { return window.pid != pid || window.popup; });
    return windows;
}

// A window manager's frame holds the client window, the one that says what it is, below it.
Window WindowStack::client_of(Window frame) {
    if (!read_cardinals(display_, frame, wm_state_atom_, wm_state_atom_).empty()) return frame;
    return client_among(frame, child_windows(display_, frame));
}

Window WindowStack::client_among(Window frame, const std::vector<Window>& children) {
    for (const Window child : children) {
        if (!read_cardinals(display_, child, wm_state_atom_, wm_state_atom_).empty()) return child;
        if (!read_cardinals(display_, child, pid_atom_, XA_CARDINAL).empty()) return child;
    }
    return frame;
}

// A window manager's frame holds the client window that names the process one level down.
std::optional<std::int32_t> WindowStack::window_pid(Window window) {
    const auto own = read_cardinals(display_, window, pid_atom_, XA_CARDINAL);
    if (!own.empty()) {
        if (const auto pid = pid_item(own[0])) return pid;
    }
    return pid_among(child_windows(display_, window));
}

std::optional<std::int32_t> WindowStack::pid_among(const std::vector<Window>& children) {
    for (const Window child : children) {
        const auto pid = read_cardinals(display_, child, pid_atom_, XA_CARDINAL);
        if (pid.empty()) continue;
        if (const auto named = pid_item(pid[0])) return named;
    }
    return std::nullopt;
}

std::vector<Window> WindowStack::windows_of(std::int32_t pid) {
    std::vector<Window> list;
    for (const Window window : child_windows(display_, DefaultRootWindow(display_))) {
        if (window_pid(window) != pid) continue;
        list.push_back(window);
        for (const Window child : child_windows(display_, window))
            list.push_back(child);
    }
    return list;
}

}  // namespace pelliquart::platform::x11
