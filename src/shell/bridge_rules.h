// The rules the window shell applies at the border between a page and the native side, kept free of GTK so
// that they can be checked without a display: which documents may use the bridge, where a view may navigate,
// and the form of one bridge message.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelliquart::shell {

// The application's own origin: every page is served under it, and only it may use the bridge.
inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_origin = "app://localhost";

// The address a window's page is loaded from, for example "app://localhost/splash.html".
std::string app_page_url(std::string_view page);

// True when the document at `uri` belongs to the application's own origin (scheme and host exactly).
bool is_app_origin(std::string_view uri);

enum class NavigationDecision {
    Load,            // the application's own pages
    OpenExternally,  // handed to the URL opener, which applies its scopes; the view stays where it is
    Block,
};

// Where a view may go: it never leaves the application's origin. Links to the web, mail and telephone
// addresses leave the view for the desktop's handler; anything else (files, data, script URLs) is refused.
NavigationDecision decide_navigation(std::string_view uri);

struct BridgeMessage {
    std::string command;
    nlohmann::json arguments;  // always an object
};

// Reads the text a page posts: {"cmd": <text>, "args": <object, optional>}. A key given twice in one object
// refuses the message: inside an argument with the argument error the command would give (the reader's
// "duplicate field `<key>`"), elsewhere as an invalid message.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

// The refusal of a message `text` for `command` that gives a key twice, when it does; `arguments_key` is the
// member that holds the arguments.
std::optional<std::string> duplicate_key_refusal(std::string_view text, std::string_view command,
                                                 std::string_view arguments_key = "args");

// The answer to a bridge call from a document outside the application's origin.
std::string foreign_origin_refusal(std::string_view command);

// The answer to a call of a name that no command or shell operation has ("Command <name> not found").
std::string unknown_command_refusal(std::string_view command);

}  // namespace pelliquart::shell
