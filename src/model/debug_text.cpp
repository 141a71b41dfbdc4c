#include "model/debug_text.h"

#include <fmt/format.h>

namespace pelliquart {
namespace {

// Bytes of one text that a diagnostic line quotes; the same bound as the log's own for outside text.
constexpr std::size_t max_quoted_bytes = 1024;

// The end of the longest prefix of at most `max` bytes that does not cut a UTF-8 sequence.
std::size_t prefix_end(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t end = max;
    while (end > max - 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    const std::size_t end = prefix_end(text, max_quoted_bytes);
    std::string out = "\"";
    for (std::size_t index = 0; index < end; ++index) {
        const char c = text[index];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", byte);
            continue;
        }
        // The C1 controls and the Unicode line and paragraph separators break lines for some readers, as the
        // log's own escaping knows: they are written as escapes too.
        if (byte == 0xC2 && index + 1 < end) {
            const auto next = static_cast<unsigned char>(text[index + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += fmt::format("\\u{{{:x}}}", next);
                ++index;
                continue;
            }
        }
        if (byte == 0xE2 && index + 2 < end && static_cast<unsigned char>(text[index + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[index + 2]);
            if (last == 0xA8 || last == 0xA9) {
                out += fmt::format("\\u{{{:x}}}", 0x2000 | (last & 0x3F));
                index += 2;
                continue;
            }
        }
        out += c;
    }
    out += '"';
    if (end < text.size()) out += fmt::format("... ({} bytes)", text.size());
    return out;
}

std::string debug_optional(const std::optional<std::string>& text) {
    if (!text) return "None";
    return "Some(" + debug_quoted(*text) + ")";
}

}  // namespace pelliquart
