#include "automation/popup_watch.h"

#include <algorithm>

#include "automation/manager.h"
#include "log/log.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// How long one wait for a pop-up lasts before the thread looks at its stop request.
constexpr auto watch_slice = 100ms;
// How long a click waits for the pop-up it landed on to be read: a menu's items are read within a few calls
// into its application.
constexpr auto reading_wait = 750ms;
// Pop-ups remembered: menus and their submenus open at most a few deep.
constexpr std::size_t kept_popups = 8;
// A pop-up gone this long names no click still waiting for its capture: pop-up clicks are captured first.
constexpr auto kept_after_hidden = 10s;

bool holds(const platform::Rect& rect, double x, double y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

}  // namespace

PopupWatch::PopupWatch(std::shared_ptr<platform::Accessibility> accessibility)
    : accessibility_(std::move(accessibility)), watcher_(accessibility_->watch_popups()) {
    if (watcher_) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

PopupWatch::~PopupWatch() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

std::optional<PopupWatch::Shown> PopupWatch::read(std::uint64_t popup, const std::stop_token& stop) {
    auto read = watcher_->read(popup, described_levels(), stop);
    if (!read) return std::nullopt;
    Shown shown{popup, read->frame, std::nullopt, {}, std::nullopt, read->drawn_inside};
    if (const auto& window = read->window) {
        shown.window = WindowInfo{window->application, window->title, window->origin.x, window->origin.y,
                                  window->window_class};
    }
    for (const auto& item : read->items) {
        auto element = element_info_from(*accessibility_, item.described, 0, 0, stop);
        if (element) shown.items.push_back({item.frame, std::move(*element)});
    }
    return shown;
}

void PopupWatch::hidden(std::uint64_t popup, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto& shown : shown_) {
        if (shown.popup == popup && !shown.hidden_at) shown.hidden_at = now;
    }
    std::erase_if(shown_, [&](const Shown& shown) {
        return shown.hidden_at && now - *shown.hidden_at >= kept_after_hidden;
    });
}

void PopupWatch::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto changes = watcher_->next_changes(watch_slice, stop);
        if (changes.empty()) continue;
        const auto seen = Clock::now();
        {
            std::lock_guard lock(mutex_);
            reading_ = true;
        }
        // In the order they came: a pop-up that went before it was read is read as gone.
        for (const auto& change : changes) {
            if (!change.shown) {
                hidden(change.popup, seen);
                continue;
            }
            auto shown = read(change.popup, stop);
            if (!shown) continue;
            // Told so that a quick click's name can be traced to the reading it came from.
            logging::info(native_target, "[RECORD-DEBUG] pop-up read at ({}, {}): {} items", shown->frame.x,
                          shown->frame.y, shown->items.size());
            std::lock_guard lock(mutex_);
            // Mapped again: what it shows now replaces what it showed.
            std::erase_if(shown_, [&](const Shown& known) { return known.popup == change.popup; });
            shown_.push_front(std::move(*shown));
            if (shown_.size() > kept_popups) shown_.pop_back();
        }
        {
            std::lock_guard lock(mutex_);
            reading_ = false;
        }
        changed_.notify_all();
    }
}

const PopupWatch::Shown* PopupWatch::shown_at(double x, double y, Clock::time_point pressed,
                                              bool popovers_only) const {
    for (const auto& shown : shown_) {
        if (popovers_only && !shown.drawn_inside) continue;
        if (shown.hidden_at && *shown.hidden_at < pressed - grace) continue;
        if (holds(shown.frame, x, y)) return &shown;
    }
    return nullptr;
}

ClickTarget PopupWatch::target_in(const Shown& shown, double x, double y) {
    ClickTarget target;
    target.window = shown.window;
    const Item* best = nullptr;
    for (const auto& item : shown.items) {
        if (!holds(item.frame, x, y)) continue;
        // Of nested items (a menu and its entries), the innermost.
        if (!best || item.frame.width * item.frame.height < best->frame.width * best->frame.height)
            best = &item;
    }
    if (best) {
        target.element = best->element;
        target.element->original_x = x;
        target.element->original_y = y;
    }
    return target;
}

std::optional<ClickTarget> PopupWatch::target_at(double x, double y, Clock::time_point pressed,
                                                 std::stop_token cancel) {
    if (!watcher_) return std::nullopt;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, cancel, reading_wait,
                      [&] { return !reading_ && shown_at(x, y, pressed) != nullptr; });
    const Shown* shown = shown_at(x, y, pressed);
    if (!shown) return std::nullopt;
    return target_in(*shown, x, y);
}

std::optional<ClickTarget> PopupWatch::popover_target_at(double x, double y, Clock::time_point pressed,
                                                         std::stop_token cancel) {
    if (!watcher_) return std::nullopt;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, cancel, reading_wait, [&] { return !reading_; });
    const Shown* shown = shown_at(x, y, pressed, true);
    if (!shown) return std::nullopt;
    return target_in(*shown, x, y);
}

}  // namespace pelliquart::automation
