/*
 * Finds the application's data and logs folders from the environment, and creates folders that
 * only their owner may use. Variables are read through an Environment lookup, so any values can be
 * supplied in place of the process environment. Creation walks the path one component at a time
 * from the root. Each prefix is checked with stat and made with mode 0700 when missing.
 * make_private_directory then adds a chmod of the target itself.
 */
#include "shell/app_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace pelliquart::shell {

std::optional<std::string> process_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::expected<std::filesystem::path, std::string> resolve_data_dir(std::string_view identifier,
                                                                   const Environment& environment) {
    // Relative or empty values are ignored, as the XDG base directory rules say.
    if (auto data_home = environment("XDG_DATA_HOME");
        data_home && std::filesystem::path(*data_home).is_absolute()) {
        return std::filesystem::path(*data_home) / std::string(identifier);
    }
    // With XDG_DATA_HOME unset and HOME=/home/u, the identifier "x" resolves to
    // /home/u/.local/share/x.
    if (auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        return std::filesystem::path(*home) / ".local" / "share" / std::string(identifier);
    }
    return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is an absolute path"));
}

std::expected<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                     const Environment& environment) {
    auto data = resolve_data_dir(identifier, environment);
    if (!data) return std::unexpected("Unable to find the data directory: " + data.error());
    auto logs = *data / "logs";
    return AppDirs{std::move(*data), std::move(logs)};
}

namespace {

std::string system_message(int error_number) {
    return std::generic_category().message(error_number);
}

// Answers whether `path` is a directory already, or the reason it cannot become one.
std::expected<bool, std::string> existing_directory(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A missing path is not an error: it answers false so that the caller creates it. Any
        // other stat failure, such as EACCES, is reported with the path.
        if (errno == ENOENT) return false;
        return std::unexpected(fmt::format("{}: {}", path.string(), system_message(errno)));
    }
    if (S_ISDIR(status.st_mode)) return true;
    // Something that exists but is not a directory blocks creation, so it is reported with the
    // ENOTDIR message.
    return std::unexpected(fmt::format("{}: {}", path.string(), system_message(ENOTDIR)));
}

std::expected<void, std::string> create_one_directory(const std::filesystem::path& path) {
    auto exists = existing_directory(path);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (*exists) return {};
    if (::mkdir(path.c_str(), 0700) != 0) {
        // errno is saved at once because existing_directory below calls stat and may overwrite it.
        const int mkdir_error = errno;
        // Someone else may have created it in the meantime; that is as good.
        if (mkdir_error == EEXIST) {
            auto now_exists = existing_directory(path);
            // If the second check fails or still finds no directory, the original mkdir error is
            // reported.
            if (now_exists && *now_exists) return {};
        }
        return std::unexpected(fmt::format("{}: {}", path.string(), system_message(mkdir_error)));
    }
    // The umask may have taken bits away from 0700; the directory must still be usable by its owner.
    if (::chmod(path.c_str(), 0700) != 0) {
        return std::unexpected(fmt::format("{}: {}", path.string(), system_message(errno)));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory) {
    std::filesystem::path prefix;
    // "/a/b/" yields "/", "a", "b" and "". The prefix "/" equals the root and is skipped, so only
    // "/a" and "/a/b" are checked or made.
    for (const auto& part : directory.lexically_normal()) {
        if (part.empty()) continue;  // the trailing separator of "a/b/"
        prefix /= part;
        if (prefix == prefix.root_path()) continue;
        auto created = create_one_directory(prefix);
        // Stops at the first failure; directories made before it stay in place.
        if (!created) return created;
    }
    return {};
}

std::expected<void, std::string> make_private_directory(const std::filesystem::path& path) {
    if (auto created = create_private_directories(path); !created) return created;
    // create_private_directories leaves an existing folder's mode alone, so this chmod is what
    // makes a folder that was already there private.
    if (::chmod(path.c_str(), 0700) != 0)
        return std::unexpected(fmt::format("{}: {}", path.string(), system_message(errno)));
    return {};
}

}  // namespace pelliquart::shell
