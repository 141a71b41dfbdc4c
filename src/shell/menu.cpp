// The application's menu-click channel.
#include "shell/menu.h"

#include <fmt/format.h>

namespace pelliquart::shell {

std::string debug_form(const MenuEvent& event) {
    std::string escaped;
    for (char c : event.id) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return fmt::format("MenuEvent {{ id: \"{}\" }}", escaped);
}

void MenuEvents::add_listener(MenuListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void MenuEvents::deliver(const MenuEvent& event) const {
    // A listener may add another listener; it is not called for this click.
    std::vector<MenuListener> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    for (const auto& listener : listeners)
        listener(event);
}

}  // namespace pelliquart::shell
