// Reading a whole JSON text into a free-form value, as nlohmann's parse reads it but several times faster on
// large texts: the record reader's pull source builds the value, and whatever it does not take (text that is
// not UTF-8, nesting beyond its limit, a byte-order mark, anything malformed) goes to nlohmann's parse, which
// then gives the value or refuses the text exactly as before.
#pragma once

#include <string_view>

#include "model/json.h"

namespace pelliquart {

// The value of `text`, or a discarded value when it is not JSON: the same answer as
// `Json::parse(text, nullptr, false)`, numbers keeping their kinds (unsigned, signed, floating).
Json parse_json_text(std::string_view text);

}  // namespace pelliquart
