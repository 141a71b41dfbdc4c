// Length limits on texts that users type; lengths count Unicode code points, never bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart {

// Number of code points in UTF-8 text (continuation bytes are not counted).
std::size_t count_code_points(std::string_view text);

// Answers "<field> too long (max <max> characters)" when `length` exceeds `max`; a length equal to `max`
// passes.
std::optional<std::string> check_max_length(std::size_t length, std::size_t max, std::string_view field);

}  // namespace pelliquart
