// The application configuration compiled into the executable: identity, the three windows, the pages'
// security policy, the allowed shell operations and the embedded front end. Built once at start and read-only
// afterwards.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/allowed_operations.h"
#include "config/embedded_files.h"
#include "config/security_policy.h"

namespace pelliquart {

inline constexpr std::string_view splash_window_label = "splash";
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view mini_player_window_label = "miniplayer";

struct WindowSize {
    double width;
    double height;
};

// One window; sizes are logical points. Settings not held here keep the shell's defaults.
struct WindowConfig {
    std::string label;
    std::string page;   // embedded document, for example "splash.html"
    std::string title;  // may be empty
    WindowSize size;
    std::optional<WindowSize> min_size = std::nullopt;
    std::optional<WindowSize> max_size = std::nullopt;
    bool create_at_start = true;
    bool centered = false;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool visible = true;
    bool file_drop = true;  // native file drop onto the view
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool hide_on_close = false;  // the window manager's close hides the window instead of destroying it
    bool focus_on_show = true;
    bool focusable = true;
    bool shadow = true;
};

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    auto operator<=>(const SemanticVersion&) const = default;
};

// Accepts "<major>.<minor>.<patch>" in decimal without leading zeros (a single 0 aside).
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// Settings handed to the self-update facility, which the application never asks for an update.
struct UpdaterSettings {
    bool active = false;
    bool dialog = false;
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string windows_install_mode = "passive";
};

struct AppContext {
    std::string product_name;
    std::string version;  // dotted text, as the pages and the update check read it
    SemanticVersion semantic_version;
    std::string identifier;  // names the data and log directories
    std::string description;
    std::string authors;
    std::string package_name;
    std::vector<WindowConfig> windows;  // created at start in this order
    ContentSecurityPolicy security_policy;
    AllowedOperations allowed_operations;
    const EmbeddedFileTable* embedded_files = nullptr;
    UpdaterSettings updater;
    std::string site_address;     // the maker's site, "https://<host>" without a trailing slash
    std::string update_endpoint;  // site_address + "/api/updates/check"
};

// The whole configuration. Fails only when the compiled-in values are unusable (a version that does not
// parse, an embedded front end without its documents), which ends start-up.
std::expected<AppContext, std::string> build_app_context();

const WindowConfig* find_window(const AppContext& context, std::string_view label);

}  // namespace pelliquart
