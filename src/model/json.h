// The free-form JSON value that commands, events and free-form record members carry.
// Objects keep their members in ascending byte order of their keys (std::map with std::less<>).
#pragma once

#include <nlohmann/json.hpp>

namespace pelliquart {

using Json = nlohmann::json;

// Arrays and objects may nest at most this deep in anything we read, so that no recursive step over a value
// received from outside can exhaust the stack.
inline constexpr int max_json_depth = 127;

}  // namespace pelliquart
