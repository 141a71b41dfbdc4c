// The files that file operations may reach: only those a save or open dialog returned while the application
// runs.
#pragma once

#include <expected>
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

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> paths_;
};

// Refusal: "Path not allowed by file scope: <path>".
std::expected<void, std::string> check_file_in_scope(const DialogPathRegistry& registry,
                                                     std::string_view path);

}  // namespace pelliquart
