// An environment for code that reads variables through a lookup, built from a table instead of the process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/data_directory.h"

namespace pelliquart::testing {

inline EnvironmentLookup fixed_environment(std::map<std::string, std::string, std::less<>> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace pelliquart::testing
