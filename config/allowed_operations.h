// Which operations of the window shell's facilities each window may call, the scopes those operations check
// their arguments against, and the check the bridge makes before any such operation runs. The program's own
// commands are not subject to these tables.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelliquart {

// Where a call comes from: the application's own embedded pages, or any other origin (which is granted
// nothing).
enum class CallContext { Local, Remote };

struct Grant {
    std::vector<std::string> windows;        // exact window labels
    std::vector<std::string> webviews = {};  // empty: grants go by window
    CallContext context = CallContext::Local;
    std::optional<int> scope = std::nullopt;  // key into the command-scope table
};

// Allow and deny lists of objects whose form belongs to the facility (the URL opener's have one member
// `url`).
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct AllowedOperations {
    std::map<std::string, std::vector<Grant>, std::less<>>
        allowed;  // "plugin:<facility>|<operation>" -> grants
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
    std::map<int, Scope> command_scopes;
    std::map<std::string, Scope, std::less<>> global_scopes;  // facility -> scope for all its calls
};

AllowedOperations make_allowed_operations();

// True for names of the form "plugin:<facility>|<operation>"; the bridge checks these, and only these.
bool is_shell_operation(std::string_view name);

// The scopes an allowed call hands its operation: the kept grants' command scopes and the facility's global
// scope.
struct OperationScopes {
    std::vector<Scope> scopes;
};

// Checks one call of a shell operation from a window. Refusal: "Command <name> not allowed by ACL".
std::expected<OperationScopes, std::string> check_operation(const AllowedOperations& operations,
                                                            std::string_view name,
                                                            std::string_view window_label,
                                                            CallContext context);

// `*` matches any run of characters (also none); everything else matches itself.
bool scope_pattern_matches(std::string_view pattern, std::string_view text);

// The URL opener's check: some allow pattern matches `url` and no deny pattern does.
// Refusal: "Not allowed to open URL <url>".
std::expected<void, std::string> check_url_in_scopes(const OperationScopes& scopes, std::string_view url);

}  // namespace pelliquart
