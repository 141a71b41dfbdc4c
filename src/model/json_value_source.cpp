/*
 * Serves the in-memory source. It measures a value's nesting depth without recursion and uses that
 * depth to refuse copying a value that would nest past max_json_depth. It also renders a value for
 * "invalid type" messages. json_depth is shared by read_any, and describe_json by describe_next.
 */
#include "model/json_value_source.h"

#include <algorithm>

namespace pelliquart {

// Counts the arrays and objects on the deepest path, with an explicit stack so a deep value cannot
// exhaust the call stack. For example, [[1]] gives 2, {} gives 1 and 5 gives 0.
int json_depth(const Json& value) {
    struct Pending {
        const Json* value;
        int depth;
    };
    int deepest = 0;
    std::vector<Pending> pending{{&value, 1}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        if (!item.value->is_structured()) continue;
        deepest = std::max(deepest, item.depth);
        for (const Json& child : *item.value)
            pending.push_back({&child, item.depth + 1});
    }
    return deepest;
}

bool JsonValueSource::read_number(JsonNumber& out) const {
    return number_of(*current_, out);
}

bool JsonValueSource::read_any(Json& out) {
    // The value is copied, and copying recurses: refuse what would nest deeper than any text we accept.
    if (nesting() + json_depth(*current_) > max_json_depth)
        return fail(ReadErrorKind::Syntax, "recursion limit exceeded");
    out = *current_;
    return true;
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return describe_bool(value.get<bool>());
        case Json::value_t::number_unsigned:
            return describe_unsigned(value.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return describe_signed(value.get<std::int64_t>());
        case Json::value_t::number_float:
            return describe_float(value.get<double>());
        case Json::value_t::string:
            return describe_string(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        // Every other type, null included, is described as null.
        default:
            return "null";
    }
}

std::string JsonValueSource::describe_next() const {
    return describe_json(*current_);
}

}  // namespace pelliquart
