// The log target of the back end's own records unless a module names its own.
#pragma once

#include <string_view>

namespace pelliquart {

inline constexpr std::string_view lib_target = "pelliquart_lib";

}  // namespace pelliquart
