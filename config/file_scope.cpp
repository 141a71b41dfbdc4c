// Keeps the paths that dialogs returned and checks file operations against them.
#include "config/file_scope.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

namespace pelliquart {
namespace {

// "/a/b/../c" and "/a/c" name the same file, so both are compared in normal form; a relative path names no
// file the user picked.
std::optional<std::string> normal_absolute(std::string_view path) {
    const std::filesystem::path candidate(path);
    if (!candidate.is_absolute()) return std::nullopt;
    return candidate.lexically_normal().string();
}

}  // namespace

void DialogPathRegistry::add(std::string_view path) {
    auto normal = normal_absolute(path);
    if (!normal) return;
    std::lock_guard lock(mutex_);
    last_folder_ = std::filesystem::path(*normal).parent_path();
    paths_.insert(std::move(*normal));
}

std::filesystem::path DialogPathRegistry::last_folder() const {
    std::lock_guard lock(mutex_);
    return last_folder_;
}

bool DialogPathRegistry::contains(std::string_view path) const {
    const auto normal = normal_absolute(path);
    if (!normal) return false;
    std::lock_guard lock(mutex_);
    return paths_.contains(*normal);
}

std::expected<void, std::string> check_file_in_scope(const DialogPathRegistry& registry,
                                                     std::string_view path) {
    if (!registry.contains(path))
        return std::unexpected(fmt::format("Path not allowed by file scope: {}", path));
    return {};
}

}  // namespace pelliquart
