/*
 * Reduces titles to their plain words and grades how a current title matches a known one.
 * plain_title walks the title word by word, strips marks off each word with without_marks, drops
 * words that end up empty or are counters, and joins the rest with single blanks. match_title
 * compares those plain forms.
 */
#include "platform/window_titles.h"

#include <algorithm>
#include <array>

namespace pelliquart::platform {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A counter a window manager or an application adds to tell same-titled windows apart: "(2)", "[2]", "<2>".
bool is_counter(std::string_view word) {
    // At least an opening bracket, one digit and a closing bracket: "()" and "(a)" are not
    // counters, while "(12)" is.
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
    // Repeats until a pass strips nothing, so stacked marks such as "**doc*" all go and leave
    // "doc".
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

}  // namespace

std::string plain_title(std::string_view title) {
    std::string plain;
    std::size_t at = 0;
    while (at < title.size()) {
        while (at < title.size() && is_blank(title[at]))
            ++at;
        // find_first_of answers npos after the last word, which min clamps to the title's end.
        const std::size_t end = std::min(title.size(), title.find_first_of(" \t\n\r", at));
        const auto word = without_marks(title.substr(at, end - at));
        at = end;
        // A word made only of marks, like "*", vanishes without leaving a blank behind.
        if (word.empty() || is_counter(word)) continue;
        if (!plain.empty()) plain += ' ';
        plain += word;
    }
    return plain;
}

TitleMatch match_title(std::string_view known, std::string_view shown) {
    if (known == shown) return TitleMatch::Exact;
    const auto plain_known = plain_title(known);
    // A known title with no plain words in it, such as "*", can only match exactly.
    if (plain_known.empty()) return TitleMatch::Unrelated;
    const auto plain_shown = plain_title(shown);
    if (plain_shown == plain_known) return TitleMatch::Plain;
    // The blank check keeps "Doc" from extending to "Document": "Doc Viewer" is Extended, while
    // "Document" is Unrelated.
    if (plain_shown.size() > plain_known.size() && plain_shown.starts_with(plain_known) &&
        plain_shown[plain_known.size()] == ' ')
        return TitleMatch::Extended;
    return TitleMatch::Unrelated;
}

}  // namespace pelliquart::platform
