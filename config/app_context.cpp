// Builds the application configuration from the compiled-in build settings and tables.
#include "config/app_context.h"

#include <charconv>

#include <fmt/format.h>

#include "config/build_settings.h"

namespace pelliquart {
namespace {

// A placeholder in the form of a public-key block; it holds no key, and nothing verifies an update with it.
constexpr std::string_view updater_pubkey_placeholder =
    "-----BEGIN PUBLIC KEY-----\nPUT_THE_REAL_UPDATE_PUBLIC_KEY_HERE\n-----END PUBLIC KEY-----";

std::vector<WindowConfig> configured_windows() {
    WindowConfig splash{
        .label = std::string(splash_window_label),
        .page = "splash.html",
        .title = "",
        .size = {300, 300},
    };
    splash.centered = true;
    splash.resizable = false;
    splash.decorations = false;
    splash.transparent = true;
    splash.always_on_top = true;
    splash.visible = true;
    splash.file_drop = true;

    WindowConfig main{
        .label = std::string(main_window_label),
        .page = "index.html",
        .title = "Pelliquart",
        .size = {1200, 780},
        .min_size = WindowSize{960, 640},
        .max_size = WindowSize{1400, 900},
    };
    main.centered = true;
    main.resizable = true;
    main.decorations = true;
    main.transparent = true;
    main.always_on_top = false;
    main.visible = false;
    // Drag and drop inside the main page is the page's own business.
    main.file_drop = false;
    // Closed from its frame, the main window goes out of sight with its page as it was: the application runs
    // on in the tray, whose Open (or another launch) shows it again.
    main.hide_on_close = true;

    WindowConfig mini_player{
        .label = std::string(mini_player_window_label),
        .page = "miniplayer.html",
        // Its own name in a task bar or window switcher, the same as its page's title.
        .title = "Pelliquart Mini Player",
        .size = {400, 52},
    };
    // No position: where the strip goes is decided when it is shown.
    mini_player.centered = false;
    mini_player.resizable = false;
    mini_player.decorations = false;
    mini_player.transparent = true;
    mini_player.always_on_top = true;
    // The strip floats over the application that a run plays into: clicking it (pause, resume) must leave
    // that application the keyboard, or the rest of the macro types into the strip.
    mini_player.focusable = false;
    mini_player.focus_on_show = false;
    mini_player.visible = false;
    mini_player.file_drop = true;

    return {splash, main, mini_player};
}

std::expected<unsigned, std::string> parse_version_part(std::string_view part) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc{} || end != part.data() + part.size() ||
        (part.size() > 1 && part[0] == '0'))
        return std::unexpected(std::string(part));
    return value;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    const auto invalid = [text] { return std::unexpected(fmt::format("Invalid version \"{}\"", text)); };
    const auto first_dot = text.find('.');
    if (first_dot == std::string_view::npos) return invalid();
    const auto second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) return invalid();
    const auto major = parse_version_part(text.substr(0, first_dot));
    const auto minor = parse_version_part(text.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto patch = parse_version_part(text.substr(second_dot + 1));
    if (!major || !minor || !patch) return invalid();
    return SemanticVersion{*major, *minor, *patch};
}

std::expected<AppContext, std::string> build_app_context() {
    const auto version = parse_semantic_version(build_settings::version);
    if (!version) return std::unexpected(version.error());

    const auto& files = embedded_web_files();
    for (const auto& window : configured_windows()) {
        if (!find_embedded_file(files, "/" + window.page))
            return std::unexpected(fmt::format("Embedded front end lacks the page {}", window.page));
    }

    AppContext context;
    context.product_name = "Pelliquart";
    context.version = std::string(build_settings::version);
    context.semantic_version = *version;
    context.identifier = "com.pelliquart.app";
    context.description = "Pelliquart - Macro Recording and Automation";
    context.authors = std::string(build_settings::publisher);
    context.package_name = "pelliquart";
    context.windows = configured_windows();
    context.security_policy = make_content_security_policy(build_settings::maker_site);
    context.allowed_operations = make_allowed_operations();
    context.embedded_files = &files;
    context.updater.pubkey = std::string(updater_pubkey_placeholder);
    context.site_address = fmt::format("https://{}", build_settings::maker_site);
    context.update_endpoint = context.site_address + "/api/updates/check";
    return context;
}

const WindowConfig* find_window(const AppContext& context, std::string_view label) {
    for (const auto& window : context.windows) {
        if (window.label == label) return &window;
    }
    return nullptr;
}

}  // namespace pelliquart
