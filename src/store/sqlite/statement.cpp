/*
 * Wraps one prepared `sqlite3_stmt` in a move-only `Statement` that finalizes it when dropped, and
 * keeps the owning connection's handle to read error codes and messages. Callers bind parameters
 * by 1-based index, then `step` row by row or `execute` to the end. Column readers take 0-based
 * indexes and check the index range, the storage class and, for text, UTF-8 before returning a
 * value. Type and range failures come back as `SQLITE_MISMATCH` or `SQLITE_RANGE` errors that name
 * the column, so an unexpected schema or row gives an error instead of a silently converted value.
 */
#include "store/sqlite/statement.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "model/utf8.h"

namespace pelliquart::sqlite {
namespace {

// The default branch covers SQLITE_NULL and any other code.
std::string_view storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

std::string_view column_name(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_column_name(statement, index);
    // The name can be null, so "?" keeps the error text formattable.
    return name != nullptr ? name : "?";
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this == &other) return *this;
    // Finalizes this statement's own handle before taking the other's.
    if (handle_ != nullptr) sqlite3_finalize(handle_);
    connection_ = std::exchange(other.connection_, nullptr);
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
}

Statement::~Statement() {
    if (handle_ != nullptr) sqlite3_finalize(handle_);
}

Error Statement::last_error() const {
    // Reads the connection's latest error, so it must run right after the failing call, before any
    // other call on that connection replaces it.
    return Error{sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_)};
}

std::expected<void, Error> Statement::check_bind(int result) const {
    if (result == SQLITE_OK) return {};
    // The message comes from the bind's own result code, not from the connection's last error.
    return std::unexpected(Error{result, sqlite3_errstr(result)});
}

std::expected<void, Error> Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` only needs to live for this call.
    return check_bind(
        sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, Error> Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(handle_, index, value));
}

std::expected<void, Error> Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(handle_, index, value));
}

std::expected<void, Error> Statement::bind_null(int index) {
    return check_bind(sqlite3_bind_null(handle_, index));
}

std::expected<void, Error> Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    // An empty optional binds SQL NULL.
    if (!value) return bind_null(index);
    return bind_text(index, *value);
}

int Statement::parameter_count() const {
    return sqlite3_bind_parameter_count(handle_);
}

std::expected<StepResult, Error> Statement::step() {
    const int result = sqlite3_step(handle_);
    if (result == SQLITE_ROW) return StepResult::Row;
    if (result == SQLITE_DONE) return StepResult::Done;
    // Any other result, such as busy or a constraint failure, takes its code and message from the
    // connection.
    return std::unexpected(last_error());
}

std::expected<void, Error> Statement::execute() {
    // Rows the statement produces are stepped past and dropped; an INSERT or DELETE reaches Done
    // on its first step.
    for (;;) {
        auto result = step();
        if (!result) return std::unexpected(std::move(result.error()));
        if (*result == StepResult::Done) return {};
    }
}

void Statement::reset() {
    // Rewinds the statement but keeps the bound values; `clear_bindings` sets every parameter to
    // NULL. The result codes of both are ignored.
    sqlite3_reset(handle_);
}

void Statement::clear_bindings() {
    sqlite3_clear_bindings(handle_);
}

Error Statement::column_type_error(int index, std::string_view wanted) const {
    // For example, reading column 2 named "x" that holds an integer as text gives "Invalid column
    // type Integer at index: 2, name: x (expected Text)".
    return Error{SQLITE_MISMATCH, fmt::format("Invalid column type {} at index: {}, name: {} (expected {})",
                                              storage_class_name(sqlite3_column_type(handle_, index)), index,
                                              column_name(handle_, index), wanted)};
}

std::expected<std::string_view, Error> Statement::column_text_view(int index) const {
    // The index is checked first, so the type and name lookups below only ever see valid indexes.
    if (index < 0 || index >= sqlite3_column_count(handle_)) {
        return std::unexpected(Error{SQLITE_RANGE, fmt::format("Invalid column index: {}", index)});
    }
    // No conversion happens here: an INTEGER, REAL, BLOB or NULL value fails rather than being
    // turned into text.
    if (sqlite3_column_type(handle_, index) != SQLITE_TEXT)
        return std::unexpected(column_type_error(index, "Text"));
    // The text is fetched before its byte count, the order SQLite requires for the two to agree.
    // The view points into SQLite's memory and is valid only until the next step, reset or
    // finalize.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(handle_, index));
    // A null pointer is treated as empty text.
    const std::string_view text = bytes != nullptr ? std::string_view(bytes, size) : std::string_view();
    // Bytes that are not valid UTF-8 are rejected rather than passed on.
    if (!is_utf8(text)) {
        return std::unexpected(Error{SQLITE_MISMATCH, fmt::format("Invalid UTF-8 text at index: {}, name: {}",
                                                                  index, column_name(handle_, index))});
    }
    return text;
}

std::expected<std::optional<std::string_view>, Error> Statement::column_optional_text_view(int index) const {
    // NULL is checked only for an in-range index; an out-of-range index falls through so
    // `column_text_view` can report SQLITE_RANGE.
    if (index >= 0 && index < sqlite3_column_count(handle_) &&
        sqlite3_column_type(handle_, index) == SQLITE_NULL) {
        return std::optional<std::string_view>{};
    }
    auto text = column_text_view(index);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string_view>(*text);
}

std::expected<std::string, Error> Statement::column_text(int index) const {
    auto text = column_text_view(index);
    if (!text) return std::unexpected(std::move(text.error()));
    // Copies the text so the result outlives the current row.
    return std::string(*text);
}

std::expected<std::optional<std::string>, Error> Statement::column_optional_text(int index) const {
    auto text = column_optional_text_view(index);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<std::string>{};
    return std::optional<std::string>(std::string(**text));
}

std::expected<std::int64_t, Error> Statement::column_int64(int index) const {
    if (index < 0 || index >= sqlite3_column_count(handle_)) {
        return std::unexpected(Error{SQLITE_RANGE, fmt::format("Invalid column index: {}", index)});
    }
    if (sqlite3_column_type(handle_, index) != SQLITE_INTEGER) {
        return std::unexpected(column_type_error(index, "Integer"));
    }
    // Only INTEGER is accepted; a REAL or numeric text is not converted.
    return static_cast<std::int64_t>(sqlite3_column_int64(handle_, index));
}

std::expected<std::optional<std::int64_t>, Error> Statement::column_optional_int64(int index) const {
    if (index >= 0 && index < sqlite3_column_count(handle_) &&
        sqlite3_column_type(handle_, index) == SQLITE_NULL) {
        return std::optional<std::int64_t>{};
    }
    auto value = column_int64(index);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<std::int64_t>(*value);
}

std::expected<std::int32_t, Error> Statement::column_int32(int index) const {
    auto value = column_int64(index);
    if (!value) return std::unexpected(std::move(value.error()));
    // For example, a stored 3000000000 exceeds 2147483647 and gives a mismatch error instead of a
    // wrapped value.
    if (*value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(
            Error{SQLITE_MISMATCH, fmt::format("Integer {} out of range at index {}", *value, index)});
    }
    return static_cast<std::int32_t>(*value);
}

std::expected<double, Error> Statement::column_double(int index) const {
    if (index < 0 || index >= sqlite3_column_count(handle_)) {
        return std::unexpected(Error{SQLITE_RANGE, fmt::format("Invalid column index: {}", index)});
    }
    const int type = sqlite3_column_type(handle_, index);
    // An INTEGER is accepted and widened to double; TEXT, BLOB and NULL are rejected.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::unexpected(column_type_error(index, "Real"));
    return sqlite3_column_double(handle_, index);
}

std::expected<void, Error> step_to_row(Statement& statement) {
    auto result = statement.step();
    if (!result) return std::unexpected(std::move(result.error()));
    // Done on the first step becomes a SQLITE_DONE error, so single-row reads treat a missing row
    // as a failure. On success, the statement is left on the row for the column reads.
    if (*result == StepResult::Done) return std::unexpected(Error{SQLITE_DONE, "Query returned no rows"});
    return {};
}

}  // namespace pelliquart::sqlite
