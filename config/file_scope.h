// The files that file operations may reach: only those a save or open dialog returned while the application
// runs; and the folder of the last of them, where the next dialog opens.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace pelliquart {

// Shared by the dialog facility (which adds what the user picked) and the file facility (which checks before
// it touches a file); safe to use from any thread.
class DialogPathRegistry {
  public:
    // Paths are kept in lexically normal form; a relative path is never added.
    void add(std::string_view path);
    bool contains(std::string_view path) const;
    // The folder holding the path added last; empty before the first.
    std::filesystem::path last_folder() const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> paths_;
    std::filesystem::path last_folder_;
};

// Refusal: "Path not allowed by file scope: <path>".
std::expected<void, std::string> check_file_in_scope(const DialogPathRegistry& registry,
                                                     std::string_view path);

}  // namespace pelliquart
