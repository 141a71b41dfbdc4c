#include "shell/app_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace pelliquart::shell {

std::optional<std::string> process_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::expected<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                     const Environment& environment) {
    std::filesystem::path base;
    if (auto data_home = environment("XDG_DATA_HOME");
        data_home && !data_home->empty() && data_home->front() == '/') {
        base = *data_home;
    } else if (auto home = environment("HOME"); home && !home->empty()) {
        base = std::filesystem::path(*home) / ".local" / "share";
    } else {
        return std::unexpected(
            std::string("Unable to find the data directory: neither XDG_DATA_HOME nor HOME is set"));
    }
    auto data = base / std::string(identifier);
    auto logs = data / "logs";
    return AppDirs{std::move(data), std::move(logs)};
}

std::expected<void, std::string> create_private_directories(const std::filesystem::path& path) {
    std::filesystem::path current;
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return std::unexpected(
            fmt::format("Failed to create directory {}: {}", current.string(), std::strerror(errno)));
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::unexpected(fmt::format("Failed to create directory {}: not a directory", path.string()));
    }
    return {};
}

}  // namespace pelliquart::shell
