// Writes the text of a list that reading it from an in-memory JSON value and writing the records would give,
// with the record reader and writer themselves, one element at a time: a long list is never held as records.
#pragma once

#include <string>

#include "model/json.h"
#include "model/json_read.h"
#include "model/json_value_source.h"
#include "model/json_write.h"
#include "model/json_writer.h"

namespace pelliquart {

// Appends the text of writing the std::vector<T> that read_from_value reads from `value`; false where the
// reader refuses it, or where it holds a number that is not finite, whose text would not read back (`out`
// then holds a partial text, and reading the value as before gives the reader's answer). `depth` is how deep
// the list lies within the value it was sent in, as for JsonValueSource.
template <class T>
bool write_list_read_from_value(const Json& value, std::string& out, int depth = 0) {
    if (!value.is_array() || depth + 1 > max_json_depth) return false;
    JsonWriter writer(out);
    writer.begin_array();
    T element{};
    for (const Json& item : value) {
        JsonValueSource source(item, depth + 1);
        if (!read_value(source, element)) return false;
        write_value(writer, element);
    }
    writer.end_array();
    return !writer.wrote_non_finite();
}

}  // namespace pelliquart
