/*
 * Wraps a raw `sqlite3` handle in a move-only `Connection` that closes it when dropped and reports
 * failures as `Error` values with extended result codes. `open` is the only way to get a handle.
 * `prepare` gives each `Statement` the same handle, so statements read their error messages from
 * their connection. Each method turns a SQLite result code into `std::expected`, taking the
 * message from the handle when one exists.
 */
#include "store/sqlite/connection.h"

#include <sqlite3.h>

#include <utility>

static_assert(SQLITE_VERSION_NUMBER >= 3052000,
              "the pinned SQLite amalgamation (3.52) must be on the include path");

namespace pelliquart::sqlite {

std::expected<Connection, Error> Connection::open(const std::filesystem::path& path, int flags) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands back a handle even when the open fails (unless memory ran out); it carries the
        // message.
        Error error{result, handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(result)};
        // When a handle exists, its extended code replaces the primary one. The handle is then
        // closed so the failed open leaves nothing behind.
        if (handle != nullptr) {
            error.code = sqlite3_extended_errcode(handle);
            sqlite3_close_v2(handle);
        }
        return std::unexpected(std::move(error));
    }
    // Switched on right after a successful open, so every later `Error::code` from this connection
    // is an extended code.
    sqlite3_extended_result_codes(handle, 1);
    return Connection(handle);
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this guard, a self-move would close the handle and then keep it.
    if (this == &other) return *this;
    // Closes this connection's own handle before taking the other's, so the old handle is not left
    // open.
    if (handle_ != nullptr) sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
}

Connection::~Connection() {
    // close_v2 defers the close until the last statement of the connection is finalized.
    if (handle_ != nullptr) sqlite3_close_v2(handle_);
}

Error Connection::last_error() const {
    return Error{sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_)};
}

std::expected<void, Error> Connection::execute_batch(std::string_view sql) {
    // sqlite3_exec wants a terminated string; the batch texts are small.
    const std::string text(sql);
    char* message = nullptr;
    const int result = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
    if (result == SQLITE_OK) return {};
    // The message is copied into the `Error` before `sqlite3_free` releases SQLite's buffer.
    Error error{sqlite3_extended_errcode(handle_), message != nullptr ? message : sqlite3_errstr(result)};
    sqlite3_free(message);
    return std::unexpected(std::move(error));
}

std::expected<Statement, Error> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed explicitly, so `sql` need not be null-terminated.
    const int result =
        sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK) return std::unexpected(last_error());
    // SQLite reports success with no statement when the text is empty or holds only whitespace or
    // comments; this turns that case into an error.
    if (statement == nullptr) return std::unexpected(Error{SQLITE_MISUSE, "no statement in the SQL text"});
    return Statement(handle_, statement);
}

std::expected<void, Error> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    if (sqlite3_busy_timeout(handle_, static_cast<int>(timeout.count())) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    return {};
}

bool Connection::in_transaction() const {
    // Autocommit is off only between a BEGIN and its COMMIT or ROLLBACK.
    return sqlite3_get_autocommit(handle_) == 0;
}

long long Connection::changes() const {
    return sqlite3_changes64(handle_);
}

}  // namespace pelliquart::sqlite
