// Finding a key given twice in one object of a JSON text. A parsed value keeps only one of them (the last),
// so whoever reads a message into a value and wants such a message refused asks here first, on the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelliquart {

struct DuplicateKey {
    std::vector<std::string> path;  // the keys that lead from the outermost object to the one holding `key`
    std::string key;

    bool operator==(const DuplicateKey&) const = default;
};

// The first key given twice in one object, in text order; nothing when there is none. The text is one the
// caller has read as JSON: on other text the answer is safe to use but means nothing (the read reports it).
std::optional<DuplicateKey> find_duplicate_key(std::string_view text);

}  // namespace pelliquart
