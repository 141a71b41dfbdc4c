#include "automation/window_match.h"

#include <functional>

namespace pelliquart::automation {
namespace {

// The only window of `shown` that `fits`; nothing for none or several.
const platform::ScreenWindow* only(const std::vector<const platform::ScreenWindow*>& shown,
                                   const std::function<bool(const platform::ScreenWindow&)>& fits) {
    const platform::ScreenWindow* found = nullptr;
    for (const auto* candidate : shown) {
        if (!fits(*candidate)) continue;
        if (found) return nullptr;
        found = candidate;
    }
    return found;
}

}  // namespace

const platform::ScreenWindow* match_window(const std::vector<platform::ScreenWindow>& shown,
                                           const WindowInfo& window) {
    std::vector<const platform::ScreenWindow*> own;
    for (const auto& candidate : shown) {
        if (candidate.application == window.app_id) own.push_back(&candidate);
    }
    // Of several windows of the same title, the topmost, as a user would take it.
    for (const auto* candidate : own) {
        if (candidate->title == window.title) return candidate;
    }
    if (window.title) {
        if (const auto* found = only(own, [&](const platform::ScreenWindow& candidate) {
                return candidate.title &&
                       platform::match_title(*window.title, *candidate.title) == platform::TitleMatch::Plain;
            }))
            return found;
    }
    // Only a document's window is taken by its kind: an application's dialogs are all of one kind, and a
    // click recorded in its Find dialog must not go into its Preferences dialog.
    if (window.window_type != "normal" || window.transient != false) return nullptr;
    return only(own, [&](const platform::ScreenWindow& candidate) {
        return candidate.window_type == window.window_type && !candidate.transient &&
               (!window.role || candidate.role == window.role) &&
               (!window.window_class || candidate.window_class == window.window_class);
    });
}

}  // namespace pelliquart::automation
