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

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Relative or empty values are ignored, as the
// XDG base-directory rules require; without an absolute HOME there is no answer. Nothing is created here.
std::expected<std::filesystem::path, std::string> resolve_data_dir(
    std::string_view identifier, const Environment& environment = process_environment);

// The data folder and its logs/ folder, by the same rule.
std::expected<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                     const Environment& environment = process_environment);

// Creates the folder and its missing parents with mode 0700 whatever the umask; folders that already exist
// keep their mode. The error names the path that could not be created and the file system's reason.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& path);

// As create_private_directories, and then the folder itself is set to mode 0700 also when it was there
// before: a folder of the application's own that an older version left readable becomes private again.
std::expected<void, std::string> make_private_directory(const std::filesystem::path& path);

}  // namespace pelliquart::shell
