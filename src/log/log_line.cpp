#include "log/log_line.h"

#include <fmt/format.h>

namespace pelliquart::logging {

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            LogLevel level, std::string_view message) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::seconds>(time - day)};
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(), target,
                       level_name(level), message);
}

namespace {

void append_escape(std::string& out, char32_t code_point) {
    switch (code_point) {
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        default:
            out += fmt::format("\\u{{{:04x}}}", static_cast<std::uint32_t>(code_point));
    }
}

bool needs_escape(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
           code_point == 0x2029;
}

}  // namespace

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            if (needs_escape(lead)) {
                append_escape(out, lead);
            } else {
                out += static_cast<char>(lead);
            }
            ++index;
            continue;
        }
        // Only the two-byte C1 controls and the three-byte separators need a look at the code point; any
        // other sequence, well-formed or not, is copied byte for byte.
        if (lead == 0xC2 && index + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[index + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F are written as C2 followed by themselves
                append_escape(out, next);
                index += 2;
                continue;
            }
        }
        if (lead == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[index + 2]);
            if (last == 0xA8 || last == 0xA9) {
                append_escape(out, 0x2000 | (last & 0x3F));
                index += 3;
                continue;
            }
        }
        out += text[index];
        ++index;
    }
    return out;
}

std::string bounded_text(std::string_view text) {
    if (text.size() <= max_quoted_text_bytes) return std::string(text);
    std::size_t end = max_quoted_text_bytes;
    // Back up to the start of the sequence that does not fit whole; a sequence has at most three continuation
    // bytes, so bytes that are no UTF-8 cannot make the prefix shrink further.
    while (end > max_quoted_text_bytes - 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return fmt::format("{}... ({} bytes)", text.substr(0, end), text.size());
}

std::string bounded_log_text(std::string_view text) {
    return escape_log_text(bounded_text(text));
}

}  // namespace pelliquart::logging
