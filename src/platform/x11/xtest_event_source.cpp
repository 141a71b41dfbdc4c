// Input synthesis through XTEST on the platform's shared synthesis connection; every post ends with XSync so
// that the input has reached the server when the call returns. The connection knows every key and button its
// sources hold down, so that a quit can let go of them all before it closes the input for good. A checked
// post asks the window stack that reads through the same connection which window takes its point, and posts,
// while that connection holds the server: no other client can put a window over the point in between. A
// window manager that takes the presses on its clients' windows for itself first (to focus on click) hands
// each on only when it runs again, after the hold; a window mapped in that gap still takes the press, and no
// client of the display can close it.
#include "platform/x11/private/xtest_event_source.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input_stop.h"
#include "platform/x11/event_translation.h"
#include "platform/x11/key_codes.h"

namespace pelliquart::platform::x11 {
namespace {

// One scroll step is one wheel click; a recorded delta beyond this many steps is posted as this many, so that
// a corrupt value cannot keep the display busy for hours.
constexpr std::int32_t max_scroll_steps = 1000;

struct ModifierKey {
    std::uint64_t flag;
    std::uint16_t mac_key_code;
};
constexpr std::array modifier_keys{
    ModifierKey{flags::command, 0x37},
    ModifierKey{flags::alternate, 0x3A},
    ModifierKey{flags::control, 0x3B},
    ModifierKey{flags::shift, 0x38},
};

std::uint16_t state_mask_of(std::uint64_t flag, const ModifierMasks& masks) {
    if (flag == flags::command) return masks.command;
    if (flag == flags::alternate) return masks.alternate;
    if (flag == flags::control) return masks.control;
    return masks.shift;
}

unsigned int x_button_from_mac(std::uint32_t button) {
    if (button == 0) return 1;
    if (button == 1) return 3;
    if (button == 2) return 2;
    return button + 5;
}

constexpr std::string_view input_closed_error = "Input is closed: the application is quitting";

bool is_press(EventType type) {
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
           type == EventType::OtherMouseDown;
}

bool is_release(EventType type) {
    return type == EventType::LeftMouseUp || type == EventType::RightMouseUp ||
           type == EventType::OtherMouseUp;
}

std::string unsupported_type(EventType type) {
    return "Unsupported mouse event type " + std::to_string(static_cast<int>(type));
}

// What a checked post finds where `taker` (nothing over the bare desktop) takes its point.
Arrival arrival_for(const std::optional<ClientWindow>& taker, const InputTarget& target) {
    if (!taker) return platform::arrival_at(std::nullopt, target);
    return platform::arrival_at(PointTaker{taker->id, taker->pid, taker->popup, taker->on_frame}, target);
}

// Whether the window manager lists `name` among what it supports (_NET_SUPPORTED on the root).
bool window_manager_supports(Display* display, const char* name) {
    const Atom wanted = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False),
                           0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, static_cast<unsigned long>(wanted)) != atoms + count;
    }
    if (data) XFree(data);
    take_x_error(display);
    return found;
}

// What the connection holds down after a press or release of `code`.
template <class Code>
void note_held(std::vector<Code>& held, Code code, bool down) {
    if (down) {
        held.push_back(code);
        return;
    }
    if (auto found = std::find(held.rbegin(), held.rend(), code); found != held.rend())
        held.erase(std::next(found).base());
}

// Presses and releases through the connection, which keeps count of what is held; the caller holds its lock.
void fake_key(XConnection& connection, KeyCode key, bool down) {
    XTestFakeKeyEvent(connection.display, key, down ? True : False, CurrentTime);
    note_held(connection.held_keys, key, down);
}

void fake_button(XConnection& connection, unsigned int button, bool down) {
    XTestFakeButtonEvent(connection.display, button, down ? True : False, CurrentTime);
    note_held(connection.held_buttons, button, down);
}

class XTestEventSource final : public EventSource {
  public:
    XTestEventSource(std::shared_ptr<XConnection> connection, std::shared_ptr<WindowStack> stack)
        : connection_(std::move(connection)), stack_(std::move(stack)) {}
    ~XTestEventSource() override;

    std::expected<void, std::string> post_mouse(EventType type, Point point, std::uint32_t button) override;
    std::expected<void, std::string> post_key(std::uint16_t key_code, KeyDirection direction,
                                              std::uint64_t modifier_flags) override;
    std::expected<void, std::string> post_scroll(std::int32_t dy, std::int32_t dx) override;
    std::expected<Point, std::string> pointer_location() override;
    std::expected<Arrival, std::string> post_button_into(EventType type, Point point, std::uint32_t button,
                                                         const InputTarget& target) override;
    std::expected<Arrival, std::string> post_scroll_into(std::int32_t dy, std::int32_t dx,
                                                         const InputTarget& target) override;

  private:
    std::expected<void, std::string> sync(const char* what);
    // Whether a press just posted waited, frozen, for another client to let it go on (a window manager
    // that takes presses for itself first, to focus and raise their window); returns once it went on, or
    // after press_release_wait.
    bool waited_for_release_of_press();
    // A checked post's answer once its input went out; the caller holds the server.
    std::expected<Arrival, std::string> posted(Arrival arrival, const char* what);
    struct PointerState {
        bool on_this_screen = false;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
    };
    PointerState query_pointer() const;
    // Clamped to the screen as the server would clamp it, so the capture can recognise the resulting event.
    std::pair<int, int> on_screen(Point point) const;
    void move_to(Point point);
    void move_unless_there(Point point);
    std::uint16_t current_state();
    void release_held_modifiers();
    // Wheel clicks, without the sync; the caller holds the lock.
    void click_wheel(std::int32_t dy, std::int32_t dx);
    // Why nothing may be posted now, if anything; the caller holds the lock.
    std::expected<void, std::string> refusal() const;
    // Whether a release of `held` may go out although the input is refused: only while it is merely held
    // for a quit request, so that nothing stays pressed while the user answers. The caller holds the lock.
    template <class Code>
    bool may_let_go(const std::vector<Code>& held, Code code) const {
        return !connection_->input_closed && input_only_held_for_quit() &&
               std::find(held.begin(), held.end(), code) != held.end();
    }

    std::shared_ptr<XConnection> connection_;
    std::shared_ptr<WindowStack> stack_;  // reads through `connection_`, under its lock
    // A window of ours, never shown, that the window manager is asked about after a press, and whether it
    // answers such questions at all.
    Window wm_probe_ = 0;
    bool wm_answers_probe_ = false;
    std::optional<bool> window_manager_known_;  // whether a window manager ran when last asked
    std::chrono::steady_clock::time_point window_manager_checked_;
    std::vector<KeyCode> held_modifiers_;  // modifier keys this source pressed and has not released yet
};

XTestEventSource::~XTestEventSource() {
    std::lock_guard lock(connection_->mutex);
    if (wm_probe_ != 0) {
        XDestroyWindow(connection_->display, wm_probe_);
        XSync(connection_->display, False);
        take_x_error(connection_->display);
    }
    // A closed input has let go of everything already.
    if (held_modifiers_.empty() || connection_->input_closed) return;
    release_held_modifiers();
    XSync(connection_->display, False);
    take_x_error(connection_->display);
}

std::expected<void, std::string> XTestEventSource::sync(const char* what) {
    XSync(connection_->display, False);
    if (take_x_error(connection_->display) != 0)
        return std::unexpected(std::string("Unable to post ") + what);
    return {};
}

// Synced while the server is still held: it has handled the input before any other client may act.
std::expected<Arrival, std::string> XTestEventSource::posted(Arrival arrival, const char* what) {
    if (auto synced = sync(what); !synced) return std::unexpected(synced.error());
    arrival.posted = true;
    return arrival;
}

XTestEventSource::PointerState XTestEventSource::query_pointer() const {
    Window root_return = 0;
    Window child = 0;
    int window_x = 0;
    int window_y = 0;
    PointerState state;
    state.on_this_screen =
        XQueryPointer(connection_->display, DefaultRootWindow(connection_->display), &root_return, &child,
                      &state.x, &state.y, &window_x, &window_y, &state.mask);
    return state;
}

std::pair<int, int> XTestEventSource::on_screen(Point point) const {
    return {screen_pixel(point.x, connection_->screen_width),
            screen_pixel(point.y, connection_->screen_height)};
}

void XTestEventSource::move_to(Point point) {
    const auto [x, y] = on_screen(point);
    XTestFakeMotionEvent(connection_->display, DefaultScreen(connection_->display), x, y, CurrentTime);
}

// A down or up at the pointer's own position posts no motion: the server would report one even for no
// distance.
void XTestEventSource::move_unless_there(Point point) {
    const PointerState pointer = query_pointer();
    const auto [x, y] = on_screen(point);
    if (pointer.on_this_screen && pointer.x == x && pointer.y == y) return;
    move_to(point);
}

std::uint16_t XTestEventSource::current_state() {
    return static_cast<std::uint16_t>(query_pointer().mask);
}

void XTestEventSource::release_held_modifiers() {
    for (auto key = held_modifiers_.rbegin(); key != held_modifiers_.rend(); ++key) {
        fake_key(*connection_, *key, false);
    }
    held_modifiers_.clear();
}

std::expected<void, std::string> XTestEventSource::refusal() const {
    if (connection_->input_closed || input_stopped_for_quit())
        return std::unexpected(std::string(input_closed_error));
    if (connection_->xtest_major == 0)
        return std::unexpected(std::string("The X display offers no XTEST extension"));
    return {};
}

std::expected<void, std::string> XTestEventSource::post_mouse(EventType type, Point point,
                                                              std::uint32_t button) {
    std::lock_guard lock(connection_->mutex);
    if (auto refused = refusal(); !refused) {
        const unsigned int x_button = x_button_from_mac(button);
        if (!is_release(type) || !may_let_go(connection_->held_buttons, x_button)) return refused;
        // Where the pointer is: a hold moves nothing.
        fake_button(*connection_, x_button, false);
        return sync("mouse event");
    }
    switch (type) {
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
        case EventType::OtherMouseDragged:
            move_to(point);
            break;
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown:
            move_unless_there(point);
            fake_button(*connection_, x_button_from_mac(button), true);
            break;
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp:
            move_unless_there(point);
            fake_button(*connection_, x_button_from_mac(button), false);
            break;
        default:
            return std::unexpected(unsupported_type(type));
    }
    return sync("mouse event");
}

std::expected<Arrival, std::string> XTestEventSource::post_button_into(EventType type, Point point,
                                                                       std::uint32_t button,
                                                                       const InputTarget& target) {
    const bool press = is_press(type);
    if (!press && !is_release(type)) return std::unexpected(unsupported_type(type));
    const unsigned int x_button = x_button_from_mac(button);
    std::expected<Arrival, std::string> answer;
    stack_->with_server_held([&](WindowStack::Held& held) {
        const auto refused = refusal();
        // As post_mouse does, a button held while the input is merely held for a quit is let go of where the
        // pointer is.
        const bool letting_go = !refused && !press && may_let_go(connection_->held_buttons, x_button);
        if (!refused && !letting_go) {
            answer = std::unexpected(refused.error());
            return;
        }
        const auto [x, y] = on_screen(point);
        Point at{double(x), double(y)};
        if (letting_go) {
            const PointerState pointer = query_pointer();
            at = {double(pointer.x), double(pointer.y)};
        }
        Arrival arrival = arrival_for(held.top_window_at(at), target);
        if (press && !arrival.reached) {
            answer = arrival;
            return;
        }
        if (!letting_go) move_unless_there(point);
        fake_button(*connection_, x_button, press);
        answer = posted(arrival, "mouse event");
    });
    if (!press || !answer || !answer->posted || !waited_for_release_of_press()) return answer;
    // The window manager let the press go on to whatever lay under the pointer then, after the hold: a window
    // that came over the place meanwhile took it. Looked at again now it has gone on.
    stack_->with_server_held([&](WindowStack::Held& held) {
        const auto [x, y] = on_screen(point);
        Arrival now = arrival_for(held.top_window_at({double(x), double(y)}), target);
        now.posted = true;
        answer = now;
    });
    return answer;
}

bool XTestEventSource::waited_for_release_of_press() {
    // A window manager that takes presses for itself first holds each one, frozen, until it has looked at
    // it, then lets it go on to whatever lies under the pointer at that moment. It handles what it is sent
    // in order: once it has answered a question sent after the press, it has let the press go on.
    // Asked again at most once a second: three round trips at every press would add up, and a window
    // manager seldom comes or goes.
    constexpr std::chrono::seconds window_manager_recheck{1};
    const auto now = std::chrono::steady_clock::now();
    if (!window_manager_known_ || now - window_manager_checked_ >= window_manager_recheck) {
        window_manager_known_ = stack_->has_window_manager();
        window_manager_checked_ = now;
    }
    if (!*window_manager_known_) return false;
    // 250 ms: a window manager answers within a few milliseconds even on a busy machine; past this, the press
    // is taken to have gone where it was posted.
    constexpr std::chrono::milliseconds answer_wait{250};
    Atom extents = 0;
    {
        std::lock_guard lock(connection_->mutex);
        Display* display = connection_->display;
        const Window root = DefaultRootWindow(display);
        extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        if (wm_probe_ == 0) {
            // Never mapped: the window manager only answers how large a frame it would give it.
            wm_probe_ = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
            wm_answers_probe_ = window_manager_supports(display, "_NET_REQUEST_FRAME_EXTENTS");
        }
        if (!wm_answers_probe_) return false;
        XDeleteProperty(display, wm_probe_, extents);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = wm_probe_;
        request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync(display, False);
        take_x_error(display);
    }
    const auto until = std::chrono::steady_clock::now() + answer_wait;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard lock(connection_->mutex);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool answered =
                XGetWindowProperty(connection_->display, wm_probe_, extents, 0, 4, False, AnyPropertyType,
                                   &type, &format, &count, &after, &data) == Success &&
                count > 0;
            if (data) XFree(data);
            take_x_error(connection_->display);
            if (answered) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::expected<void, std::string> XTestEventSource::post_key(std::uint16_t key_code, KeyDirection direction,
                                                            std::uint64_t modifier_flags) {
    const auto x_key = x_key_code_from_mac(key_code);
    if (!x_key) return std::unexpected("No key for key code " + std::to_string(key_code));
    std::lock_guard lock(connection_->mutex);
    if (auto refused = refusal(); !refused) {
        if (direction == KeyDirection::Down || !may_let_go(connection_->held_keys, KeyCode(*x_key)))
            return refused;
        fake_key(*connection_, *x_key, false);
        release_held_modifiers();
        return sync("key up event");
    }
    if (direction == KeyDirection::Down) {
        // A plain key asks nothing of the server before it goes out: a round trip there is one more wait
        // for the server, and the key reaches it that much later.
        const bool with_modifiers =
            std::any_of(modifier_keys.begin(), modifier_keys.end(),
                        [&](const auto& key) { return (modifier_flags & key.flag) != 0; });
        const std::uint16_t state = with_modifiers ? current_state() : 0;
        for (const auto& modifier : modifier_keys) {
            if (!(modifier_flags & modifier.flag)) continue;
            if (state & state_mask_of(modifier.flag, connection_->masks)) continue;
            const KeyCode modifier_key = *x_key_code_from_mac(modifier.mac_key_code);
            fake_key(*connection_, modifier_key, true);
            held_modifiers_.push_back(modifier_key);
        }
        fake_key(*connection_, *x_key, true);
        return sync("key down event");
    }
    fake_key(*connection_, *x_key, false);
    release_held_modifiers();
    return sync("key up event");
}

void XTestEventSource::click_wheel(std::int32_t dy, std::int32_t dx) {
    const auto click = [&](unsigned int button, std::int32_t steps) {
        for (std::int32_t step = 0; step < std::min(steps, max_scroll_steps); ++step) {
            XTestFakeButtonEvent(connection_->display, button, True, CurrentTime);
            XTestFakeButtonEvent(connection_->display, button, False, CurrentTime);
        }
    };
    // Buttons 4 and 5 scroll up and down, 6 and 7 left and right: a positive step goes down or right.
    const auto magnitude = [](std::int32_t delta) {
        return delta == INT32_MIN ? INT32_MAX : (delta < 0 ? -delta : delta);
    };
    click(dy > 0 ? 5 : 4, magnitude(dy));
    click(dx > 0 ? 7 : 6, magnitude(dx));
}

std::expected<void, std::string> XTestEventSource::post_scroll(std::int32_t dy, std::int32_t dx) {
    std::lock_guard lock(connection_->mutex);
    if (auto refused = refusal(); !refused) return refused;
    click_wheel(dy, dx);
    return sync("scroll event");
}

std::expected<Arrival, std::string> XTestEventSource::post_scroll_into(std::int32_t dy, std::int32_t dx,
                                                                       const InputTarget& target) {
    std::expected<Arrival, std::string> answer;
    stack_->with_server_held([&](WindowStack::Held& held) {
        if (auto refused = refusal(); !refused) {
            answer = std::unexpected(refused.error());
            return;
        }
        const PointerState pointer = query_pointer();
        if (!pointer.on_this_screen) {
            answer = std::unexpected(std::string("The pointer is on another screen"));
            return;
        }
        Arrival arrival = arrival_for(held.top_window_at({double(pointer.x), double(pointer.y)}), target);
        if (!arrival.reached) {
            answer = arrival;
            return;
        }
        click_wheel(dy, dx);
        answer = posted(arrival, "scroll event");
    });
    return answer;
}

std::expected<Point, std::string> XTestEventSource::pointer_location() {
    std::lock_guard lock(connection_->mutex);
    const PointerState pointer = query_pointer();
    if (!pointer.on_this_screen) return std::unexpected(std::string("The pointer is on another screen"));
    return Point{double(pointer.x), double(pointer.y)};
}

}  // namespace

std::unique_ptr<EventSource> make_xtest_event_source(std::shared_ptr<XConnection> connection,
                                                     std::shared_ptr<WindowStack> stack) {
    return std::make_unique<XTestEventSource>(std::move(connection), std::move(stack));
}

void close_xtest_input(XConnection& connection) {
    std::lock_guard lock(connection.mutex);
    if (connection.input_closed) return;
    connection.input_closed = true;
    if (connection.held_keys.empty() && connection.held_buttons.empty()) return;
    for (auto key = connection.held_keys.rbegin(); key != connection.held_keys.rend(); ++key)
        XTestFakeKeyEvent(connection.display, *key, False, CurrentTime);
    for (const unsigned int button : connection.held_buttons)
        XTestFakeButtonEvent(connection.display, button, False, CurrentTime);
    connection.held_keys.clear();
    connection.held_buttons.clear();
    XSync(connection.display, False);
    take_x_error(connection.display);
}

}  // namespace pelliquart::platform::x11
