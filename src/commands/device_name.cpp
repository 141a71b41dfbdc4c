/*
 * Reads the operating system's host name and decides what get_device_name answers. The host name
 * is decoded one UTF-8 sequence at a time, and the scan of those sequences records whether the
 * whole text is valid and whether it holds anything but white space. That scan result picks among
 * the name itself, "unknown" and an error.
 */
#include "commands/device_name.h"

#include <unistd.h>

#include <array>
#include <cstring>

namespace pelliquart {

namespace {

// Decodes one UTF-8 sequence at `index`, refusing overlong forms, surrogates and values beyond U+10FFFF.
std::optional<char32_t> decode_one(std::string_view text, std::size_t& index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    // ASCII bytes are their own code point and need no further checks.
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    // The minimum of each length lets the later check refuse overlong forms: C0 80 decodes to 0,
    // below 0x80, and is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code_point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) or F8 to FF cannot begin a sequence.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused; on any refusal `index` is left where
    // it was.
    if (index + length > text.size()) return std::nullopt;
    for (std::size_t offset = 1; offset < length; ++offset) {
        const auto byte = static_cast<unsigned char>(text[index + offset]);
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // For example, ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 decodes to 0x110000;
    // both are refused.
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return std::nullopt;
    }
    index += length;
    return code_point;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Whether the text is valid UTF-8, and whether it holds anything but white space.
struct Scan {
    bool valid = true;
    bool blank = true;
};

// Stops at the first invalid sequence and reports it as neither valid nor blank; empty text is
// valid and blank.
Scan scan(std::string_view text) {
    Scan result;
    std::size_t index = 0;
    while (index < text.size()) {
        auto code_point = decode_one(text, index);
        if (!code_point) return {false, false};
        if (!is_white_space(*code_point)) result.blank = false;
    }
    return result;
}

}  // namespace

std::optional<std::string> read_host_name() {
    std::array<char, 256> buffer{};
    // Passing one byte less than the buffer keeps its last byte zero, so strnlen stops inside the
    // buffer even when a truncated name has no terminator.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
    return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

// An empty name scans as blank and fails; an invalid one keeps "unknown" without failing.
std::expected<std::string, std::string> device_name_from_host(std::optional<std::string> host_name) {
    std::string name = "unknown";
    if (host_name) {
        const Scan result = scan(*host_name);
        if (result.valid) {
            if (result.blank) return std::unexpected(std::string("Unable to determine device name"));
            name = std::move(*host_name);
        }
    }
    return name;
}

}  // namespace pelliquart
