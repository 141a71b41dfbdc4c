// Where the application keeps its data and its logs on Linux, and how those folders are created.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart::shell {

struct AppDirs {
    std::filesystem::path data;  // $XDG_DATA_HOME/<identifier>, by default ~/.local/share/<identifier>
    std::filesystem::path logs;  // the data folder's logs/
};

using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_environment(const char* name);

// A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules require; without HOME there is no
// answer.
std::expected<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                     const Environment& environment = process_environment);

// Creates the folder and its missing parents with mode 0700; folders that already exist keep their mode.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& path);

}  // namespace pelliquart::shell
