#include "automation/window_match.h"

#include <algorithm>
#include <array>
#include <functional>

namespace pelliquart::automation {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A counter a window manager or an application adds to tell same-titled windows apart: "(2)", "[2]", "<2>".
bool is_counter(std::string_view word) {
    if (word.size() < 3) return false;
    const char open = word.front();
    const char close = word.back();
    if (!((open == '(' && close == ')') || (open == '[' && close == ']') || (open == '<' && close == '>')))
        return false;
    for (const char c : word.substr(1, word.size() - 2)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Strips modification marks from both ends of a word.
std::string_view without_marks(std::string_view word) {
    static constexpr std::array<std::string_view, 3> marks{"*", "\u2022", "\u25cf"};
    for (bool stripped = true; stripped && !word.empty();) {
        stripped = false;
        for (const auto mark : marks) {
            if (word.starts_with(mark)) {
                word.remove_prefix(mark.size());
                stripped = true;
            }
            if (word.ends_with(mark)) {
                word.remove_suffix(mark.size());
                stripped = true;
            }
        }
    }
    return word;
}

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

std::string plain_title(std::string_view title) {
    std::string plain;
    std::size_t at = 0;
    while (at < title.size()) {
        while (at < title.size() && is_blank(title[at]))
            ++at;
        const std::size_t end = std::min(title.size(), title.find_first_of(" \t\n\r", at));
        const auto word = without_marks(title.substr(at, end - at));
        at = end;
        if (word.empty() || is_counter(word)) continue;
        if (!plain.empty()) plain += ' ';
        plain += word;
    }
    return plain;
}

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
        const auto recorded = plain_title(*window.title);
        if (!recorded.empty()) {
            if (const auto* found = only(own, [&](const platform::ScreenWindow& candidate) {
                    return candidate.title && plain_title(*candidate.title) == recorded;
                }))
                return found;
        }
    }
    if (!window.window_class) return nullptr;
    return only(own, [&](const platform::ScreenWindow& candidate) {
        return candidate.window_class == window.window_class;
    });
}

}  // namespace pelliquart::automation
