#include "model/json_parse.h"

#include "model/json_text_source.h"
#include "model/utf8.h"

namespace pelliquart {

Json parse_json_text(std::string_view text) {
    // nlohmann refuses text that is not UTF-8 where the pull source would take it; such text goes to
    // nlohmann.
    if (is_utf8(text)) {
        JsonTextSource source(text);
        Json value;
        if (source.read_any(value) && source.finish()) return value;
    }
    return Json::parse(text, nullptr, false);
}

}  // namespace pelliquart
