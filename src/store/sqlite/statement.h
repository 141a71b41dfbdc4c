// A prepared SQLite statement with numbered parameters (?1, ?2, ...), finalized when dropped.
// Column readers are strict: a value of another storage class than the one asked for is an error, never
// converted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pelliquart::sqlite {

enum class StepResult { Row, Done };

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in the SQL text.
    std::expected<void, Error> bind_text(int index, std::string_view value);
    std::expected<void, Error> bind_int64(int index, std::int64_t value);
    std::expected<void, Error> bind_double(int index, double value);
    std::expected<void, Error> bind_null(int index);
    // NULL when absent.
    std::expected<void, Error> bind_optional_text(int index, const std::optional<std::string>& value);

    int parameter_count() const;

    std::expected<StepResult, Error> step();
    // Steps to the end, for statements run for their effect; rows that come back are passed over.
    std::expected<void, Error> execute();
    // Makes the statement ready to run again; the bound values stay unless cleared.
    void reset();
    void clear_bindings();

    // Column readers, columns numbered from 0, valid after step() answered Row.
    // Text must be stored as TEXT and be valid UTF-8.
    std::expected<std::string, Error> column_text(int index) const;
    std::expected<std::optional<std::string>, Error> column_optional_text(int index) const;
    // The same checks; the text is viewed in place, valid until the next step or reset.
    std::expected<std::string_view, Error> column_text_view(int index) const;
    std::expected<std::optional<std::string_view>, Error> column_optional_text_view(int index) const;
    // Integers must be stored as INTEGER.
    std::expected<std::int64_t, Error> column_int64(int index) const;
    std::expected<std::optional<std::int64_t>, Error> column_optional_int64(int index) const;
    // As column_int64, and the value must fit in 32 bits.
    std::expected<std::int32_t, Error> column_int32(int index) const;
    // REAL, or INTEGER converted.
    std::expected<double, Error> column_double(int index) const;

  private:
    friend class Connection;
    Statement(sqlite3* connection, sqlite3_stmt* handle) : connection_(connection), handle_(handle) {}
    Error last_error() const;
    std::expected<void, Error> check_bind(int result) const;
    Error column_type_error(int index, std::string_view wanted) const;

    sqlite3* connection_ = nullptr;
    sqlite3_stmt* handle_ = nullptr;
};

// Steps once and answers the row's presence as a value: a statement that yields no row fails with
// "Query returned no rows" (code SQLITE_DONE), for lookups that require a row.
std::expected<void, Error> step_to_row(Statement& statement);

}  // namespace pelliquart::sqlite
