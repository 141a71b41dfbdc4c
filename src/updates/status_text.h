// An HTTP status as its number, a blank and its standard reason phrase ("404 Not Found"); the number alone
// when the status has no standard phrase.
#pragma once

#include <string>

namespace pelliquart::updates {

std::string status_text(long status);

}  // namespace pelliquart::updates
