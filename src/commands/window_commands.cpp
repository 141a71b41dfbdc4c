/*
 * Implements the window page commands as tasks that look a window up by label in the window shell
 * before acting on it. For most commands a missing window is not a failure and the command answers
 * success. Toggling the mini player instead fails with the missing-window message. Every shell
 * failure is passed back to the page as the command's error.
 */
#include "commands/window_commands.h"

#include <cstdint>

#include "log/log.h"

namespace pelliquart {

namespace {

constexpr std::string_view main_label = "main";
constexpr std::string_view splash_label = "splash";
constexpr std::string_view mini_player_label = "miniplayer";
constexpr std::string_view mini_player_missing = "Mini player window not found";

using Result = std::expected<void, std::string>;

// A window counts as present when the shell returns one for the label.
bool window_exists(const CommandContext& context, std::string_view label) {
    return context.app.shell().window(label).has_value();
}

// Show, then focus; the first failure is the answer.
Result show_and_focus(shell::WindowShell& shell, std::string_view label) {
    // When showing fails, focusing is not tried and the show error is the answer.
    if (auto shown = shell.show_window(label); !shown) return shown;
    return shell.focus_window(label);
}

Result show_main_window(const CommandContext& context) {
    logging::info(lib_target, "Showing main window from splash screen");
    // Without a main window there is nothing to show, and the command still succeeds.
    if (!window_exists(context, main_label)) return {};
    return show_and_focus(context.app.shell(), main_label);
}

Result close_splash_window(const CommandContext& context) {
    logging::info(lib_target, "Closing splash window");
    if (!window_exists(context, splash_label)) return {};
    return context.app.shell().close_window(splash_label);
}

Result show_mini_player(const CommandContext& context) {
    logging::info(lib_target, "Showing mini player window");
    // A missing mini player is logged as a warning but answered as success, unlike the toggle.
    if (!window_exists(context, mini_player_label)) {
        logging::warn(lib_target, "{}", mini_player_missing);
        return {};
    }
    return show_and_focus(context.app.shell(), mini_player_label);
}

Result hide_mini_player(const CommandContext& context) {
    logging::info(lib_target, "Hiding mini player window");
    if (!window_exists(context, mini_player_label)) return {};
    return context.app.shell().hide_window(mini_player_label);
}

// Answers the window's new visibility: false after hiding a visible window, true after showing and
// focusing a hidden one.
std::expected<bool, std::string> toggle_mini_player(const CommandContext& context) {
    logging::info(lib_target, "Toggling mini player window");
    if (!window_exists(context, mini_player_label)) {
        logging::warn(lib_target, "{}", mini_player_missing);
        return std::unexpected(std::string(mini_player_missing));
    }
    auto& shell = context.app.shell();
    auto visible = shell.is_window_visible(mini_player_label);
    // When the visibility cannot be read, that error is answered and the window is left unchanged.
    if (!visible) return std::unexpected(visible.error());
    if (*visible) {
        if (auto hidden = shell.hide_window(mini_player_label); !hidden)
            return std::unexpected(hidden.error());
        return false;
    }
    if (auto shown = show_and_focus(shell, mini_player_label); !shown) return std::unexpected(shown.error());
    return true;
}

Result toggle_mini_player_off(const CommandContext& context) {
    logging::info(lib_target, "Turning off mini player from X button");
    // A missing window is skipped, but a failed hide returns before the event is emitted.
    if (window_exists(context, mini_player_label)) {
        if (auto hidden = context.app.shell().hide_window(mini_player_label); !hidden) return hidden;
    }
    // The event goes out even when no mini player exists, with the JSON literal null as its
    // payload.
    return context.app.emit(mini_player_toggled_off_event, "null");
}

Result set_mini_player_position(const CommandContext& context, std::int32_t x, std::int32_t y) {
    logging::debug(lib_target, "Setting mini player position to ({}, {})", x, y);
    if (!window_exists(context, mini_player_label)) return {};
    // Every 32-bit integer is exact as a double, so the conversion keeps the position unchanged.
    return context.app.shell().set_window_position(mini_player_label,
                                                   {static_cast<double>(x), static_cast<double>(y)});
}

}  // namespace

// All of these are added as tasks rather than inline; only set_mini_player_position reads
// arguments, named x and y.
void register_window_commands(CommandRegistry& registry) {
    registry.add_task("show_main_window", show_main_window);
    registry.add_task("close_splash_window", close_splash_window);
    registry.add_task("show_mini_player", show_mini_player);
    registry.add_task("hide_mini_player", hide_mini_player);
    registry.add_task("toggle_mini_player", toggle_mini_player);
    registry.add_task("toggle_mini_player_off", toggle_mini_player_off);
    registry.add_task("set_mini_player_position", set_mini_player_position, arg<std::int32_t>("x"),
                      arg<std::int32_t>("y"));
}

}  // namespace pelliquart
