#include "shell/bridge_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "log/log_line.h"
#include "model/json_duplicates.h"
#include "model/json_parse.h"
#include "shell/bridge_pieces.h"

namespace pelliquart::shell {

namespace {

// Schemes that the URL opener may hand to the desktop; its own scopes still decide each address.
constexpr std::array<std::string_view, 4> external_schemes = {"http", "https", "mailto", "tel"};

// The scheme of a URI in lower case, or empty when the text does not start with one.
std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(uri[i]);
        const bool valid =
            std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!valid) return {};
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

}  // namespace

std::string app_page_url(std::string_view page) {
    return fmt::format("{}/{}", app_origin, page);
}

bool is_app_origin(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    // The host must end where the origin ends: "app://localhost.example" or "app://localhost@other" is not
    // ours.
    if (uri.size() == app_origin.size()) return true;
    const char next = uri[app_origin.size()];
    return next == '/' || next == '?' || next == '#';
}

NavigationDecision decide_navigation(std::string_view uri) {
    if (is_app_origin(uri)) return NavigationDecision::Load;
    const auto scheme = scheme_of(uri);
    if (std::ranges::find(external_schemes, scheme) != external_schemes.end()) {
        return NavigationDecision::OpenExternally;
    }
    return NavigationDecision::Block;
}

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
    if (text.size() > max_message_bytes) return std::unexpected(message_too_long_refusal());
    auto value = parse_json_text(text);
    if (value.is_discarded() || !value.is_object()) {
        return std::unexpected(std::string("Invalid bridge message: not a JSON object"));
    }
    const auto command = value.find("cmd");
    if (command == value.end() || !command->is_string()) {
        return std::unexpected(std::string("Invalid bridge message: \"cmd\" must be a string"));
    }
    if (auto refusal = duplicate_key_refusal(text, command->get<std::string>()))
        return std::unexpected(*refusal);
    BridgeMessage message{command->get<std::string>(), nlohmann::json::object()};
    if (const auto arguments = value.find("args"); arguments != value.end() && !arguments->is_null()) {
        if (!arguments->is_object()) {
            return std::unexpected(std::string("Invalid bridge message: \"args\" must be an object"));
        }
        message.arguments = std::move(*arguments);
    }
    return message;
}

std::optional<std::string> duplicate_key_refusal(std::string_view text, std::string_view command,
                                                 std::string_view arguments_key) {
    auto duplicate = find_duplicate_key(text);
    if (!duplicate) return std::nullopt;
    // Keys and names come from the page: cut as in the log, so that a huge one makes no huge answer.
    const auto field = fmt::format("duplicate field `{}`", logging::bounded_text(duplicate->key));
    const auto& path = duplicate->path;
    if (path.empty() || path.front() != arguments_key)
        return fmt::format("Invalid bridge message: {}", field);
    // The argument it lies in: the one named twice itself, or the one that holds the object.
    const std::string& argument = path.size() == 1 ? duplicate->key : path[1];
    return fmt::format("invalid args `{}` for command `{}`: {}", logging::bounded_text(argument),
                       logging::bounded_text(command), field);
}

std::string foreign_origin_refusal(std::string_view command) {
    return fmt::format("Command {} refused: the calling document is not one of the application's pages",
                       logging::bounded_text(command));
}

std::string unknown_command_refusal(std::string_view command) {
    return fmt::format("Command {} not found", logging::bounded_text(command));
}

}  // namespace pelliquart::shell
