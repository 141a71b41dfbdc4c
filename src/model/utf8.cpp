#include "model/utf8.h"

#include <cstdint>
#include <cstring>

namespace pelliquart {

bool is_utf8(std::string_view text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = c + text.size();
    const auto continuation = [&](const unsigned char* at, unsigned char low, unsigned char high) {
        return at < end && *at >= low && *at <= high;
    };
    while (c < end) {
        // Eight ASCII bytes at a time: nearly all of a page's text.
        while (end - c >= 8) {
            std::uint64_t word;
            std::memcpy(&word, c, 8);
            if (word & 0x8080808080808080ull) break;
            c += 8;
        }
        if (c == end) break;
        const unsigned char lead = *c;
        if (lead < 0x80) {
            ++c;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(c + 1, 0x80, 0xBF)) return false;
            c += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(c + 1, low, high) || !continuation(c + 2, 0x80, 0xBF)) return false;
            c += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(c + 1, low, high) || !continuation(c + 2, 0x80, 0xBF) ||
                !continuation(c + 3, 0x80, 0xBF))
                return false;
            c += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace pelliquart
