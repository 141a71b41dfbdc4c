/*
 * Counts user text in code points and words the too-long error that the limit check returns.
 */
#include "model/text_limits.h"

#include <fmt/format.h>

namespace pelliquart {

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char byte : text) {
        // Only continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts once.
        if ((byte & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::optional<std::string> check_max_length(std::size_t length, std::size_t max, std::string_view field) {
    if (length <= max) return std::nullopt;
    return fmt::format("{} too long (max {} characters)", field, max);
}

}  // namespace pelliquart
