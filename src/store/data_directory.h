// Where the application keeps its files: $XDG_DATA_HOME/com.pelliquart.app, else
// ~/.local/share/com.pelliquart.app. It is kept private to the user (mode 0700), also when an older version
// left it readable by others.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart {

inline constexpr std::string_view kAppIdentifier = "com.pelliquart.app";

// Reads one environment variable; tests pass their own table instead of the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> process_environment(std::string_view name);

// The application data directory; fails when neither XDG_DATA_HOME nor HOME names an absolute directory.
// Nothing is created here.
std::expected<std::filesystem::path, std::string> app_data_directory(const EnvironmentLookup& environment);

// Creates `directory` and each missing parent with mode 0700, then sets `directory` itself to 0700 also when
// it was there before; existing parents keep their mode. The error names the path that could not be created
// and the file system's reason.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory);

}  // namespace pelliquart
