// Whether the version the update site reports is newer than the running one: dotted parts compared as
// numbers, a missing part reading as 0 and a part that is no plain number reading as 0.
#pragma once

#include <string_view>

namespace pelliquart::updates {

bool is_newer_version(std::string_view latest, std::string_view current);

}  // namespace pelliquart::updates
