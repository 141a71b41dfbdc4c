/*
 * Supplies the process's real environment lookup, and passes the resolving of the data folder and
 * the creating of private folders to the shell helpers, so the store and the window shell agree on
 * one folder.
 */
#include "store/data_directory.h"

#include <cstdlib>

#include "shell/app_dirs.h"

namespace pelliquart {

std::optional<std::string> process_environment(std::string_view name) {
    // The value is copied at once because getenv's pointer may be overwritten by later calls; an
    // unset variable answers nullopt, and a set but empty one answers an empty string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The same folder that the window shell reports for the application.
std::expected<std::filesystem::path, std::string> app_data_directory(const EnvironmentLookup& environment) {
    return shell::resolve_data_dir(kAppIdentifier,
                                   [&environment](const char* name) { return environment(name); });
}

std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory) {
    return shell::make_private_directory(directory);
}

}  // namespace pelliquart
