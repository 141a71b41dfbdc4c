#include "automation/popup_watch.h"

#include <chrono>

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

bool holds(const platform::Rect& rect, double x, double y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

}  // namespace

PopupWatch::PopupWatch(std::shared_ptr<platform::Accessibility> accessibility)
    : accessibility_(std::move(accessibility)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

PopupWatch::~PopupWatch() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PopupWatch::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        auto popup = accessibility_->next_popup(watch_slice, described_levels(), stop);
        if (!popup) continue;
        Shown shown{popup->frame, std::nullopt, {}};
        if (const auto& window = popup->window) {
            shown.window = WindowInfo{window->application, window->title, window->origin.x, window->origin.y,
                                      window->window_class};
        }
        for (const auto& item : popup->items) {
            auto element = element_info_from(*accessibility_, item.described, 0, 0, stop);
            if (element) shown.items.push_back({item.frame, std::move(*element)});
        }
        {
            std::lock_guard lock(mutex_);
            shown_.push_front(std::move(shown));
            if (shown_.size() > kept_popups) shown_.pop_back();
        }
        changed_.notify_all();
    }
}

const PopupWatch::Shown* PopupWatch::shown_at(double x, double y) const {
    for (const auto& shown : shown_) {
        if (holds(shown.frame, x, y)) return &shown;
    }
    return nullptr;
}

std::optional<ClickTarget> PopupWatch::target_at(double x, double y, std::stop_token cancel) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, cancel, reading_wait, [&] { return shown_at(x, y) != nullptr; });
    const Shown* shown = shown_at(x, y);
    if (!shown || shown->items.empty()) return std::nullopt;
    ClickTarget target;
    target.window = shown->window;
    const Item* best = nullptr;
    for (const auto& item : shown->items) {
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

}  // namespace pelliquart::automation
