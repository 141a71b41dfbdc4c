/*
 * Tests the SQLite statement wrapper against in-memory databases. Each test opens a fresh
 * connection with open_memory, then prepares, binds and steps a statement and checks the result
 * against the values and error codes SQLite reports. The column tests select one literal and read
 * column 0 through read_as. read_as turns each typed reader's result into one comparable form: the
 * value as text, or the error's code. One test checks which SQLite library is linked at run time.
 */
#include "store/sqlite/statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "store/sqlite/connection.h"

namespace pelliquart::sqlite {
namespace {

// Each call gets its own empty database, since a ":memory:" database is private to the connection
// that opened it. The connection is moved out of the expected so the caller owns it.
Connection open_memory() {
    auto connection =
        Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    EXPECT_TRUE(connection.has_value());
    return std::move(*connection);
}

// Compares the library linked at run time with the header compiled in: the version string must
// equal SQLITE_VERSION. sqlite3_threadsafe returns 0 only for a single-thread build, in which the
// threading open flags such as SQLITE_OPEN_NOMUTEX have no effect.
TEST(SqliteLibrary, IsThePinnedRelease) {
    // A system libsqlite3 (an older release) must never be the one linked.
    EXPECT_EQ(sqlite3_libversion_number(), 3052000);
    EXPECT_STREQ(sqlite3_libversion(), SQLITE_VERSION);
    EXPECT_NE(sqlite3_threadsafe(), 0);
}

// Turns each byte into two uppercase hex digits, high half first, the same form as SQLite's hex(),
// so the binding test can compare the two. For example, the three bytes "a\0b" give "610062".
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Reading each byte as unsigned char keeps bytes above 0x7F from becoming negative, so byte >>
    // 4 and byte & 0x0F both stay within 0 to 15 and index kDigits within range.
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

enum class Reader { Text, OptionalText, Int64, OptionalInt64, Int32, Double };

// The value a reader got, rendered as text, or the error's code.
std::expected<std::string, int> read_as(const Statement& statement, Reader reader) {
    // The lambda is generic over each accessor's expected type. An error becomes its code. The
    // branch for a value is chosen at compile time from its type: an absent optional shows as
    // "<null>", and numbers go through std::to_string, so 1.25 becomes "1.250000".
    auto render = [](auto result) -> std::expected<std::string, int> {
        if (!result) return std::unexpected(result.error().code);
        using Value = std::decay_t<decltype(*result)>;
        if constexpr (std::is_same_v<Value, std::string>)
            return *result;
        else if constexpr (std::is_same_v<Value, std::optional<std::string>>)
            return result->value_or("<null>");
        else if constexpr (std::is_same_v<Value, std::optional<std::int64_t>>)
            return *result ? std::to_string(**result) : "<null>";
        else
            return std::to_string(*result);
    };
    // Every reader reads column 0, because each case selects a single expression.
    switch (reader) {
        case Reader::Text:
            return render(statement.column_text(0));
        case Reader::OptionalText:
            return render(statement.column_optional_text(0));
        case Reader::Int64:
            return render(statement.column_int64(0));
        case Reader::OptionalInt64:
            return render(statement.column_optional_int64(0));
        case Reader::Int32:
            return render(statement.column_int32(0));
        case Reader::Double:
            return render(statement.column_double(0));
    }
    // Reached only if reader holds a value that matches no enumerator.
    return std::unexpected(-1);
}

// Each case selects one literal and reads it with one accessor. The table shows that an accessor
// refuses any other storage class with SQLITE_MISMATCH and does not convert the value. The
// exceptions are these: the optional readers also take NULL, column_double also takes an integer,
// and column_int32 takes only integers from -2147483648 to 2147483647. Bytes cast to TEXT that are
// not valid UTF-8 are refused in the same way.
TEST(StatementColumns, ReadOnlyTheirOwnStorageClass) {
    struct Case {
        const char* expression;
        Reader reader;
        std::expected<std::string, int> expected;
    };
    // One shared expected error. read_as reduces errors to their code, so these cases compare only
    // the code, not the message.
    const auto mismatch = std::unexpected(SQLITE_MISMATCH);
    const Case cases[] = {
        {"'abc'", Reader::Text, "abc"},
        {"'h\xC3\xA9llo \xF0\x9F\x98\x80'", Reader::Text, "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"''", Reader::Text, ""},
        {"7", Reader::Text, mismatch},
        {"1.5", Reader::Text, mismatch},
        {"NULL", Reader::Text, mismatch},
        {"x'61'", Reader::Text, mismatch},
        {"CAST(x'C3' AS TEXT)", Reader::Text, mismatch},        // cut-off sequence
        {"CAST(x'C0AF' AS TEXT)", Reader::Text, mismatch},      // overlong form
        {"CAST(x'EDA080' AS TEXT)", Reader::Text, mismatch},    // surrogate
        {"CAST(x'F4908080' AS TEXT)", Reader::Text, mismatch},  // above U+10FFFF
        {"NULL", Reader::OptionalText, "<null>"},
        {"'x'", Reader::OptionalText, "x"},
        {"3", Reader::OptionalText, mismatch},
        {"-9223372036854775808", Reader::Int64, "-9223372036854775808"},
        {"'7'", Reader::Int64, mismatch},
        {"7.0", Reader::Int64, mismatch},
        {"NULL", Reader::Int64, mismatch},
        {"NULL", Reader::OptionalInt64, "<null>"},
        {"42", Reader::OptionalInt64, "42"},
        {"4.2", Reader::OptionalInt64, mismatch},
        {"2147483647", Reader::Int32, "2147483647"},
        {"-2147483648", Reader::Int32, "-2147483648"},
        {"2147483648", Reader::Int32, mismatch},
        {"-2147483649", Reader::Int32, mismatch},
        {"1.25", Reader::Double, std::to_string(1.25)},
        {"1200", Reader::Double, std::to_string(1200.0)},  // integers are converted
        {"'1.5'", Reader::Double, mismatch},
        {"NULL", Reader::Double, mismatch},
    };
    auto connection = open_memory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // A new statement for each case, so no earlier step or binding carries over. A SELECT
        // without FROM gives exactly one row, and step must report it as Row before any column can
        // be read.
        auto statement = connection.prepare(std::string("SELECT ") + c.expression);
        ASSERT_TRUE(statement.has_value()) << statement.error().message;
        ASSERT_EQ(statement->step(), StepResult::Row);
        // Equality of std::expected compares value with value or error with error, so a value
        // where an error was expected counts as a failure.
        EXPECT_EQ(read_as(*statement, c.reader), c.expected);
    }
}

// The message names the storage class found, the index, the column's name taken from AS, and the
// class wanted. Renaming the alias therefore changes the expected text.
TEST(StatementColumns, TypeErrorNamesTheColumn) {
    auto connection = open_memory();
    auto statement = connection.prepare("SELECT 2.5 AS duration_seconds");
    ASSERT_TRUE(statement.has_value());
    ASSERT_EQ(statement->step(), StepResult::Row);
    auto value = statement->column_int64(0);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message,
              "Invalid column type Real at index: 0, name: duration_seconds (expected Integer)");
}

// Each case binds parameter 1 and reads back typeof(?1) and hex(?1) from the same row, which
// checks both the storage class the binder chose and the exact bytes stored. ?1 appears twice but
// is one parameter, so one bind feeds both columns.
TEST(StatementBinding, ValuesComeBackWithTheirStorageClass) {
    struct Case {
        const char* name;
        std::function<std::expected<void, Error>(Statement&)> bind;
        std::string type;
        std::string value;
    };
    // The NUL case passes an explicit length of 3, because a char pointer would stop at the NUL.
    // hex() works on a value's text form, so 0.5 is compared as the bytes of "0.5". NULL gives an
    // empty hex(), which matches hex("").
    const Case cases[] = {
        {"text with NUL", [](Statement& s) { return s.bind_text(1, std::string_view("a\0b", 3)); }, "text",
         std::string("a\0b", 3)},
        {"quotes stay data", [](Statement& s) { return s.bind_text(1, "x'); DROP TABLE t; --"); }, "text",
         "x'); DROP TABLE t; --"},
        {"int64", [](Statement& s) { return s.bind_int64(1, -9223372036854775807LL - 1); }, "integer",
         "-9223372036854775808"},
        {"double", [](Statement& s) { return s.bind_double(1, 0.5); }, "real", "0.5"},
        {"null", [](Statement& s) { return s.bind_null(1); }, "null", ""},
        {"optional present", [](Statement& s) { return s.bind_optional_text(1, std::string("v")); }, "text",
         "v"},
        {"optional absent", [](Statement& s) { return s.bind_optional_text(1, std::nullopt); }, "null", ""},
    };
    auto connection = open_memory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // hex() shows every byte, a NUL inside a text included.
        auto statement = connection.prepare("SELECT typeof(?1), hex(?1)");
        ASSERT_TRUE(statement.has_value());
        ASSERT_TRUE(c.bind(*statement).has_value());
        ASSERT_EQ(statement->step(), StepResult::Row);
        EXPECT_EQ(statement->column_text(0), c.type);
        EXPECT_EQ(statement->column_text(1), hex(c.value));
    }
}

// Parameters are numbered from 1. The statement has one, so binding index 2 fails with
// SQLITE_RANGE and does not silently succeed.
TEST(StatementBinding, IndexOutsideTheStatementFails) {
    auto connection = open_memory();
    auto statement = connection.prepare("SELECT ?1");
    ASSERT_TRUE(statement.has_value());
    EXPECT_EQ(statement->parameter_count(), 1);
    auto bound = statement->bind_text(2, "x");
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error().code, SQLITE_RANGE);
}

// Covers three outcomes of stepping: no row, a row, and a constraint failure.
TEST(StatementStep, ReportsRowsDoneAndFailures) {
    auto connection = open_memory();
    ASSERT_TRUE(
        connection.execute_batch("CREATE TABLE t (id TEXT PRIMARY KEY); INSERT INTO t VALUES ('a');"));

    auto lookup = connection.prepare("SELECT id FROM t WHERE id = ?1");
    ASSERT_TRUE(lookup.has_value());
    ASSERT_TRUE(lookup->bind_text(1, "missing"));
    // step_to_row turns a statement that finishes without a row into an error with SQLITE_DONE, so
    // looking up a missing key gives an error, not an empty value.
    auto none = step_to_row(*lookup);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().code, SQLITE_DONE);
    EXPECT_EQ(none.error().message, "Query returned no rows");

    // reset lets the same prepared statement run again. The new bind_text replaces the earlier
    // binding for ?1.
    lookup->reset();
    ASSERT_TRUE(lookup->bind_text(1, "a"));
    ASSERT_TRUE(step_to_row(*lookup).has_value());
    EXPECT_EQ(lookup->column_text(0), "a");

    auto insert = connection.prepare("INSERT INTO t VALUES (?1)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, "a"));
    // The error carries the extended code SQLITE_CONSTRAINT_PRIMARYKEY rather than the primary
    // SQLITE_CONSTRAINT, together with SQLite's own message.
    auto duplicate = insert->execute();
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.id");
}

// A failed prepare reports SQLite's error code and the text SQLite gives for it.
TEST(ConnectionPrepare, ReportsTheDatabaseMessage) {
    auto connection = open_memory();
    auto statement = connection.prepare("SELECT * FROM nowhere");
    ASSERT_FALSE(statement.has_value());
    EXPECT_EQ(statement.error().code, SQLITE_ERROR);
    EXPECT_EQ(statement.error().message, "no such table: nowhere");
}

}  // namespace
}  // namespace pelliquart::sqlite
