// What the Accessibility dialog of the pages shows about the running copy of the application, and revealing
// that copy in the desktop's file manager.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "platform/platform.h"

namespace pelliquart::diagnostics {

// Whether the process may control input, or the query's failure text.
using TrustQuery = std::function<std::expected<bool, std::string>()>;

// The diagnostics record, its members in ascending key order; a failed trust query answers its text as it is.
std::expected<Json, std::string> app_diagnostics(platform::Platform& platform, std::string_view identifier,
                                                 const TrustQuery& trusted);

// Shows the application's bundle, or the executable when there is none; does not wait for the file manager.
std::expected<void, std::string> reveal_running_app(platform::Platform& platform);

}  // namespace pelliquart::diagnostics
