/*
 * Checks find_duplicate_key, which scans raw JSON text for the first key that appears twice in one
 * object and reports it with the keys leading to that object. Keys are compared after their
 * escapes are decoded, and brackets or quotes inside strings are skipped as string content. Text
 * that is cut off, unbalanced, empty or nested past max_json_depth yields no result.
 */
#include "model/json_duplicates.h"

#include <gtest/gtest.h>

#include "model/json.h"

namespace pelliquart {
namespace {

// An object of `count` distinct keys, then `last` as one more.
std::string wide_object(int count, std::string_view last) {
    // With count 40 the keys run k0 to k39, so a last key of "k0" or "k39" repeats one and "k40"
    // does not.
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + "\"" + std::string(last) + "\":0}";
}

TEST(FindDuplicateKey, NamesTheFirstKeyGivenTwiceAndWhereItLies) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<DuplicateKey> expected;
    };
    const auto at = [](std::vector<std::string> path, std::string key) {
        return std::optional<DuplicateKey>(DuplicateKey{std::move(path), std::move(key)});
    };
    // The path names only object keys: an object inside the list under "sequence" reports
    // {"args","request","sequence"}, with no step for its position in the list. A repeat is
    // reported with its key decoded, as the surrogate pair case shows. The earliest repeat in text
    // order wins, even when it lies inside a nested object.
    const Case cases[] = {
        {"none, one key in two objects", R"({"a":{"k":1},"b":{"k":2}})", std::nullopt},
        {"outermost object", R"({"cmd":"x","cmd":"y"})", at({}, "cmd")},
        {"inside an argument", R"({"cmd":"g","args":{"name":"A","name":"B"}})", at({"args"}, "name")},
        {"in an object inside a list", R"({"args":{"request":{"sequence":[{"id":"a","id":"b"}]}}})",
         at({"args", "request", "sequence"}, "id")},
        {"none, the members of a list each with the same keys", R"([{"id":1},{"id":2}])", std::nullopt},
        {"after a nested value", R"({"a":{"x":1,"y":[1,{"z":2}]},"a":2})", at({}, "a")},
        {"the first of two, in text order", R"({"o":{"b":1,"b":2},"a":1,"a":2})", at({"o"}, "b")},
        {"none, values that spell keys", R"({"a":"a","b":"a","c":["a","a"]})", std::nullopt},
        {"brackets and quotes inside strings", R"({"a":"{\"a\":1,","b":"}]","a":3})", at({}, "a")},
        {"an escape spelling the same key", R"({"a":1,"\u0061":2})", at({}, "a")},
        {"an escaped quote", R"({"a\"b":1,"a\u0022b":2})", at({}, "a\"b")},
        {"a backslash before the closing quote", R"({"a\\":1,"b":2,"a\\":3})", at({}, "a\\")},
        {"a surrogate pair", "{\"\xF0\x9F\x98\x80\":1,\"\\ud83d\\ude00\":2}", at({}, "\xF0\x9F\x98\x80")},
        {"none, escapes of other keys", R"({"\n":1,"\t":2,"\/":3,"/":4})", at({}, "/")},
        {"a wide object, the first key again", wide_object(40, "k0"), at({}, "k0")},
        {"a wide object, the last listed key again", wide_object(40, "k39"), at({}, "k39")},
        {"none, a wide object", wide_object(40, "k40"), std::nullopt},
        {"at the deepest nesting read",
         std::string(max_json_depth, '[') + R"({"a":1,"a":2})" + std::string(max_json_depth, ']'),
         at({}, "a")},
        {"none, beyond the deepest nesting read",
         std::string(max_json_depth + 1, '[') + R"({"a":1,"a":2})" + std::string(max_json_depth + 1, ']'),
         std::nullopt},
        {"none, text cut inside a key", R"({"a":1,"a)", std::nullopt},
        {"none, closing brackets alone", "}]}", std::nullopt},
        {"none, empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_duplicate_key(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
