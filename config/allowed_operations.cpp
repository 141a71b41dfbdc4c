// The resolved grants of the pages and the check of every shell operation against them.
#include "config/allowed_operations.h"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

namespace pelliquart {
namespace {

// Key under which the system-settings URL scope is stored in command_scopes; the second opener
// grant in make_allowed_operations refers to it by this same key.
constexpr int system_settings_scope = 1;

// One facility with the operations granted for it; make_allowed_operations turns each pair into
// one "plugin:<facility>|<operation>" entry per operation.
struct FacilityGrant {
    std::string_view facility;
    std::initializer_list<std::string_view> operations;
};

// Window label lists copied into grants; grant_applies compares them exactly with the calling
// window's label, so a call from "splash" matches neither list.
const std::vector<std::string> main_and_mini_player{"main", "miniplayer"};
const std::vector<std::string> main_only{"main"};

// Everything the main window and the mini player may call. The splash window is granted nothing.
const FacilityGrant shared_grants[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
      "shell_version"}},
    {"clipboard-manager", {"read_text"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    // The two scope entries name the facility's scope permissions for the application directories; no call
    // uses them.
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "scope-app-index", "scope-app-recursive"}},
    {"global-shortcut", {"is_registered", "register", "unregister"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    // None of these shows, hides, moves, resizes or raises a window: the pages do that through the program's
    // commands.
    {"window",
     {"available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "set_fullscreen",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize"}},
};

// Granted to the main window only and added on top of the shared grants: "fs" here adds
// write_text_file beside the shared fs operations rather than replacing them.
const FacilityGrant main_window_grants[] = {
    {"fs", {"write_text_file"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
};

// Example: ("fs", "exists") gives "plugin:fs|exists", the form is_shell_operation accepts and the
// tables are keyed by.
std::string operation_name(std::string_view facility, std::string_view operation) {
    return fmt::format("plugin:{}|{}", facility, operation);
}

// Only window labels are compared; the grant's webviews list is not read here.
bool grant_applies(const Grant& grant, std::string_view window_label) {
    return std::ranges::find(grant.windows, window_label) != grant.windows.end();
}

// Each pattern becomes an allow entry {"url": pattern}, the shape check_url_in_scopes reads; the
// deny list stays empty.
Scope url_scope(std::initializer_list<std::string_view> allowed_patterns) {
    Scope scope;
    for (auto pattern : allowed_patterns)
        scope.allow.push_back({{"url", pattern}});
    return scope;
}

}  // namespace

// Grant lists are appended to, never replaced, so an operation can hold several grants and
// check_operation weighs each of them. Nothing is put in the denied table.
AllowedOperations make_allowed_operations() {
    AllowedOperations operations;
    for (const auto& [facility, names] : shared_grants) {
        for (auto name : names)
            operations.allowed[operation_name(facility, name)].push_back({.windows = main_and_mini_player});
    }
    for (const auto& [facility, names] : main_window_grants) {
        for (auto name : names)
            operations.allowed[operation_name(facility, name)].push_back({.windows = main_only});
    }
    // The second grant of the opener lets pages open the system settings panes.
    operations.allowed[operation_name("opener", "open_url")].push_back(
        {.windows = main_and_mini_player, .scope = system_settings_scope});

    operations.command_scopes[system_settings_scope] = url_scope({"x-apple.systempreferences:*"});
    operations.global_scopes["opener"] = url_scope({"mailto:*", "tel:*", "http://*", "https://*"});
    // Empty: file operations reach only the files that a dialog returned while the application runs.
    operations.global_scopes["fs"] = Scope{};
    return operations;
}

// Example: "plugin:fs|exists" is true; "plugin:|x" (empty facility), "plugin:fs|" (empty
// operation) and a name without a bar are false.
bool is_shell_operation(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return false;
    const auto bar = name.find('|', prefix.size());
    return bar != std::string_view::npos && bar > prefix.size() && bar + 1 < name.size();
}

// A matching deny grant refuses the call before any allow is looked at. An unknown name and a name
// with no grant for this window and context get the same refusal text.
std::expected<OperationScopes, std::string> check_operation(const AllowedOperations& operations,
                                                            std::string_view name,
                                                            std::string_view window_label,
                                                            CallContext context) {
    const auto refusal = [&] { return std::unexpected(fmt::format("Command {} not allowed by ACL", name)); };

    if (const auto denied = operations.denied.find(name); denied != operations.denied.end()) {
        for (const auto& grant : denied->second) {
            if (grant_applies(grant, window_label)) return refusal();
        }
    }

    const auto allowed = operations.allowed.find(name);
    if (allowed == operations.allowed.end()) return refusal();

    OperationScopes result;
    // Set by any grant that applies, even one without a scope, so a call can be allowed with no
    // command scopes at all.
    bool kept = false;
    for (const auto& grant : allowed->second) {
        if (!grant_applies(grant, window_label) || grant.context != context) continue;
        kept = true;
        if (!grant.scope) continue;
        // A scope key missing from command_scopes is skipped; its grant still allows the call.
        if (const auto scope = operations.command_scopes.find(*grant.scope);
            scope != operations.command_scopes.end())
            result.scopes.push_back(scope->second);
    }
    if (!kept) return refusal();

    // Only reached after the name matched an allowed entry, whose keys operation_name builds with
    // this prefix and a bar.
    const auto facility_start = std::string_view("plugin:").size();
    // Example: "plugin:opener|open_url" gives facility_start 7 and the bar at 13, so substr(7, 6)
    // is "opener".
    const auto facility = name.substr(facility_start, name.find('|') - facility_start);
    // Added for every allowed call of the facility, after the command scopes, whichever grants
    // were kept.
    if (const auto global = operations.global_scopes.find(facility); global != operations.global_scopes.end())
        result.scopes.push_back(global->second);
    return result;
}

bool scope_pattern_matches(std::string_view pattern, std::string_view text) {
    // Greedy match with backtracking to the last star: linear in practice for the short patterns of the
    // scopes.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            // A mismatch with no earlier star fails at once, e.g. "tel:*" against "mailto:x" at
            // the first character.
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A deny match in any scope refuses the URL even when another scope allows it; with no scopes, or
// no allow entries, every URL is refused.
std::expected<void, std::string> check_url_in_scopes(const OperationScopes& scopes, std::string_view url) {
    const auto matches_any = [url](const std::vector<nlohmann::json>& entries) {
        return std::ranges::any_of(entries, [url](const nlohmann::json& entry) {
            // An entry without a string "url" member matches nothing, so it neither allows nor
            // denies.
            const auto pattern = entry.find("url");
            return pattern != entry.end() && pattern->is_string() &&
                   scope_pattern_matches(pattern->get_ref<const std::string&>(), url);
        });
    };
    const bool denied =
        std::ranges::any_of(scopes.scopes, [&](const Scope& s) { return matches_any(s.deny); });
    const bool allowed =
        std::ranges::any_of(scopes.scopes, [&](const Scope& s) { return matches_any(s.allow); });
    if (denied || !allowed) return std::unexpected(fmt::format("Not allowed to open URL {}", url));
    return {};
}

}  // namespace pelliquart
