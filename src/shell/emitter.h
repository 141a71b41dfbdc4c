// Sending an event to every window, for code that needs nothing else of the window shell.
#pragma once

#include <functional>
#include <string_view>

#include "shell/shell.h"

namespace pelliquart::shell {

// `payload_json` is one complete JSON text.
using Emitter = std::function<ShellResult(std::string_view event, std::string_view payload_json)>;

}  // namespace pelliquart::shell
