/*
 * Defines the four page commands and binds each to the argument names the registry reads for it.
 * Each command answers a value or an error string. The greet command and frontend_log clean page
 * text before it is logged, and frontend_log turns the page's level name into a log level.
 */
#include "commands/core_commands.h"

#include <algorithm>

#include "commands/device_name.h"
#include "log/log.h"
#include "log/log_line.h"
#include "model/json_writer.h"
#include "model/text_limits.h"

namespace pelliquart {

namespace {

// A name longer than this is refused with the length check's message, answered as a value.
constexpr std::size_t max_greet_name_length = 100;

// An overlong name is answered as an ordinary reply starting with "Error: ", not as a failure.
// Length counts code points, not bytes, so 100 copies of "é" (200 bytes) still pass.
std::expected<std::string, std::string> greet(const CommandContext&, std::string name) {
    // The length check yields a message only when the count exceeds the limit; otherwise greeting
    // goes ahead.
    if (auto too_long = check_max_length(count_code_points(name), max_greet_name_length, "Name")) {
        logging::warn(lib_target, "Invalid greet input: {}", *too_long);
        return "Error: " + *too_long;
    }
    // Only the logged copy is bounded; the reply repeats the name as given, which is at most 100
    // code points.
    logging::info(lib_target, "Greeting user: {}", logging::bounded_log_text(name));
    return fmt::format("Hello, {}! You've been greeted from the C++ back end!", name);
}

std::expected<std::string, std::string> get_device_name(const CommandContext&) {
    // An unreadable or non-UTF-8 host name still answers "unknown"; only a blank one fails.
    return device_name_from_host(read_host_name());
}

// Any other word, including "info", "warning" or an empty string, falls back to Info; "WARN"
// matches "warn" after lower-casing.
logging::LogLevel frontend_level(std::string level) {
    // Lower-casing ASCII letters is enough here: no other character lower-cases to a letter of these words.
    std::transform(level.begin(), level.end(), level.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (level == "error") return logging::LogLevel::Error;
    if (level == "warn") return logging::LogLevel::Warn;
    if (level == "debug") return logging::LogLevel::Debug;
    if (level == "trace") return logging::LogLevel::Trace;
    return logging::LogLevel::Info;
}

std::expected<void, std::string> frontend_log(const CommandContext&, std::string level,
                                              std::optional<std::string> name_space, std::string message,
                                              std::optional<std::string> timestamp,
                                              std::optional<Json> context) {
    // Each page text is bounded on its own, so that a huge one neither fills the log nor hides the others.
    std::string text = logging::bounded_log_text(message);
    // The timestamp is put in front as "[t] message", bounded separately from the message.
    if (timestamp) text = fmt::format("[{}] {}", logging::bounded_log_text(*timestamp), text);
    // The context is serialised to JSON first, so the bound applies to its written text.
    if (context) text += " | context=" + logging::bounded_log_text(write_json(*context));
    // "frontend" is used only when no namespace is sent; an empty namespace string is kept as the
    // target.
    const std::string target = name_space ? logging::bounded_log_text(*name_space) : std::string("frontend");
    // The text is passed as an argument to "{}" so that braces sent by a page are never read as
    // format fields.
    logging::write(frontend_level(std::move(level)), target, "{}", text);
    return {};
}

std::expected<void, std::string> log_update_check(const CommandContext&, std::string current_version,
                                                  std::string latest_version, bool has_update, bool manual) {
    // The version strings come from the page and are bounded; the two flags print as true or
    // false.
    logging::info(lib_target, "🔄 Update check: current={}, latest={}, hasUpdate={}, manual={}",
                  logging::bounded_log_text(current_version), logging::bounded_log_text(latest_version),
                  has_update, manual);
    return {};
}

}  // namespace

// Each arg names the key the page must send, listed in the order of the function's parameters
// after the context.
void register_core_commands(CommandRegistry& registry) {
    registry.add_inline("greet", greet, arg<std::string>("name"));
    registry.add_inline("get_device_name", get_device_name);
    registry.add_inline("frontend_log", frontend_log, arg<std::string>("level"),
                        arg<std::optional<std::string>>("namespace"), arg<std::string>("message"),
                        arg<std::optional<std::string>>("timestamp"), arg<std::optional<Json>>("context"));
    registry.add_inline("log_update_check", log_update_check, arg<std::string>("currentVersion"),
                        arg<std::string>("latestVersion"), arg<bool>("hasUpdate"), arg<bool>("manual"));
}

}  // namespace pelliquart
