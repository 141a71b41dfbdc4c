#include "store/file_io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "model/utf8.h"

namespace pelliquart {
namespace {

// One mutex per target path, kept only while someone holds or waits for it.
class TargetLocks {
  public:
    class Hold {
      public:
        Hold(TargetLocks& owner, std::string key, std::shared_ptr<std::mutex> mutex)
            : owner_(owner), key_(std::move(key)), mutex_(std::move(mutex)), lock_(*mutex_) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            lock_.unlock();
            owner_.release(key_, std::move(mutex_));
        }

      private:
        TargetLocks& owner_;
        std::string key_;
        std::shared_ptr<std::mutex> mutex_;
        std::unique_lock<std::mutex> lock_;
    };

    std::unique_ptr<Hold> acquire(const std::filesystem::path& target) {
        std::string key = target.lexically_normal().string();
        std::shared_ptr<std::mutex> mutex;
        {
            std::lock_guard guard(table_mutex_);
            auto& slot = table_[key];
            if (!slot) slot = std::make_shared<std::mutex>();
            mutex = slot;
        }
        return std::make_unique<Hold>(*this, std::move(key), std::move(mutex));
    }

  private:
    void release(const std::string& key, std::shared_ptr<std::mutex> mutex) {
        std::lock_guard guard(table_mutex_);
        mutex.reset();
        auto found = table_.find(key);
        // Only the table's own reference left: nobody holds or waits for this target.
        if (found != table_.end() && found->second.use_count() == 1) table_.erase(found);
    }

    std::mutex table_mutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> table_;
};

TargetLocks& target_locks() {
    static TargetLocks locks;
    return locks;
}

// Answers the errno of a failure.
std::expected<void, int> write_all_and_sync(const std::filesystem::path& path, std::string_view data) {
    // A temporary file left by a failed save, or anything else under that name, goes first; the fresh file is
    // then ours alone: O_EXCL fails on whatever appears at the name in between, a link included.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(errno);
    const auto fail = [&](int error_number) {
        ::close(descriptor);
        ::unlink(path.c_str());
        return std::unexpected(error_number);
    };
    // The umask may have taken bits away from 0600.
    if (::fchmod(descriptor, 0600) != 0) return fail(errno);
    if (auto written = write_all(descriptor, data); !written) return fail(written.error());
    // Without this a crash after the rename can leave the target name on an empty or partial file.
    if (::fsync(descriptor) != 0) return fail(errno);
    if (::close(descriptor) != 0) {
        const int error_number = errno;
        ::unlink(path.c_str());
        return std::unexpected(error_number);
    }
    return {};
}

// A rename is kept by the folder: until the folder reaches the disk, a crash can bring the old name back.
void sync_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

std::expected<void, int> write_all(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string system_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::generic_category().message(error_number), error_number);
}

std::expected<std::string, std::string> read_json_file(const std::filesystem::path& path,
                                                       std::size_t max_json_bytes) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; it has no effect on a regular file.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error_text(errno));
    const auto fail = [descriptor](std::string reason) {
        ::close(descriptor);
        return std::unexpected(std::move(reason));
    };
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return fail(system_error_text(errno));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    std::string contents;
    contents.reserve(std::min(static_cast<std::size_t>(status.st_size), max_json_bytes));
    // The limit counts the compact text: bytes inside strings and of tokens, not the layout between them.
    std::size_t json_bytes = 0;
    bool in_string = false;
    bool escaped = false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(system_error_text(errno));
        }
        if (count == 0) break;
        for (ssize_t index = 0; index < count; ++index) {
            const char c = buffer[index];
            if (in_string) {
                ++json_bytes;
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
                continue;
            }
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
            ++json_bytes;
            if (c == '"') in_string = true;
        }
        if (json_bytes > max_json_bytes)
            return fail(fmt::format("the file holds more than {} bytes of JSON", max_json_bytes));
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > max_json_bytes * kFileBytesPerJsonByte)
            return fail(
                fmt::format("the file holds more than {} bytes", max_json_bytes * kFileBytesPerJsonByte));
    }
    ::close(descriptor);
    if (!is_utf8(contents)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return contents;
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temporary,
                                               std::string_view contents) {
    auto hold = target_locks().acquire(target);
    if (auto written = write_all_and_sync(temporary, contents); !written) {
        return std::unexpected(
            ReplaceError{ReplaceStage::Write, system_error_text(written.error()), written.error()});
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(
            ReplaceError{ReplaceStage::Rename, system_error_text(error_number), error_number});
    }
    sync_folder(target.parent_path());
    return {};
}

}  // namespace pelliquart
