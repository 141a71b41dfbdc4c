/*
 * Works on the executable's path text to find the enclosing application bundle, to detect a
 * translocated copy, and to make the path printable. Invalid UTF-8 is replaced with U+FFFD.
 */
#include "diagnostics/app_location.h"

#include <cstdint>
#include <filesystem>

namespace pelliquart::diagnostics {

// For example, /Applications/Foo.app/Contents/MacOS/foo walks up through MacOS and Contents to
// /Applications/Foo.app; a name ending in ".APP" does not match.
std::optional<std::string> find_app_bundle_path(std::string_view path) {
    std::filesystem::path current{std::string(path)};
    while (!current.empty()) {
        // A name whose only dot is its first character (".app") has no extension.
        if (current.filename().extension() == ".app") return current.string();
        auto parent = current.parent_path();
        // The root's parent is itself, so the walk stops there; a relative path instead ends when
        // its parent is empty.
        if (parent == current) break;
        current = std::move(parent);
    }
    return std::nullopt;
}

bool is_translocated(std::string_view path) {
    // Case-sensitive substring match anywhere in the path, not only in one component.
    return path.find("AppTranslocation") != std::string_view::npos;
}

std::string display_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[index]);
        std::size_t length = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            least = 0x10000;
        }
        // A sequence cut off by the end of the bytes counts as invalid.
        bool valid = length > 0 && index + length <= bytes.size();
        // The lead mask drops the length marker: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[index + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        if (valid && length > 1 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
            valid = false;
        }
        if (valid) {
            text.append(bytes.substr(index, length));
            index += length;
            continue;
        }
        // These three bytes are U+FFFD in UTF-8.
        text += "\xEF\xBF\xBD";
        // One replacement for the longest start of a sequence that could still have been valid.
        std::size_t skip = 1;
        // Example: E2 82 41 gives one U+FFFD for E2 82 and then keeps 41 as "A", since 41 is not a
        // continuation byte.
        while (length > 1 && skip < length && index + skip < bytes.size() &&
               (static_cast<std::uint8_t>(bytes[index + skip]) & 0xC0) == 0x80) {
            ++skip;
        }
        index += skip;
    }
    return text;
}

}  // namespace pelliquart::diagnostics
