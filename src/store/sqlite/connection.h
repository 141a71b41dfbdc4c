// One open SQLite connection, owned by value and closed when dropped. It never crosses threads once opened
// without a mutex of its own; each thread that needs the database opens its own.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

#include "store/sqlite/error.h"
#include "store/sqlite/statement.h"

struct sqlite3;

namespace pelliquart::sqlite {

class Connection {
  public:
    // `flags` are SQLite's open flags (SQLITE_OPEN_READWRITE | ...); extended result codes are always
    // switched on.
    static std::expected<Connection, Error> open(const std::filesystem::path& path, int flags);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs every statement of `sql` in order; the first failing statement ends the batch. No parameters.
    std::expected<void, Error> execute_batch(std::string_view sql);

    // Prepares the first statement of `sql`; anything after it is not looked at.
    std::expected<Statement, Error> prepare(std::string_view sql);

    std::expected<void, Error> set_busy_timeout(std::chrono::milliseconds timeout);

    // True while an explicit transaction is open (SQLite is out of autocommit mode).
    bool in_transaction() const;

    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    long long changes() const;

  private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    Error last_error() const;

    sqlite3* handle_ = nullptr;
};

}  // namespace pelliquart::sqlite
