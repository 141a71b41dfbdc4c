#include "model/written_json.h"

#include "model/json_read.h"
#include "model/json_writer.h"

namespace pelliquart {

WrittenJson::WrittenJson(const Json& value) {
    if (!value.is_null()) text_ = write_json(value);
}

Json WrittenJson::value() const {
    if (text_.empty()) return nullptr;
    // The text is the writer's own, so it reads; a value nested deeper than any reader accepts, which only
    // code can build, reads as null.
    auto read = read_from_text<Json>(text_);
    return read ? std::move(*read) : Json(nullptr);
}

}  // namespace pelliquart
