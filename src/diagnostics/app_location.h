// Where the running application lives, read from its executable's path text alone (no file is touched).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelliquart::diagnostics {

// The path itself or its nearest ancestor whose name has the extension "app" (exactly, lower case); none
// when there is no such ancestor.
std::optional<std::string> find_app_bundle_path(std::string_view path);

// Whether the system runs the application from a translocated copy: the path holds "AppTranslocation".
bool is_translocated(std::string_view path);

// The path as text to show: bytes that are not valid UTF-8 become U+FFFD.
std::string display_text(std::string_view bytes);

}  // namespace pelliquart::diagnostics
