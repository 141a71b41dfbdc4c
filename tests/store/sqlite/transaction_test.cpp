/*
 * Tests the Transaction guard on file databases in WAL mode, where a second connection to the same
 * file shows what was committed to disk. Transaction::begin opens a transaction of a given kind on
 * a connection. commit keeps the writes; a guard that is rolled back, or dropped without commit,
 * leaves none of them. Each test uses its own temporary directory, so no database is shared
 * between cases.
 */
#include "store/sqlite/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/temporary_directory.h"

namespace pelliquart::sqlite {
namespace {

// READWRITE with CREATE makes the database file on first open.
constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Switches the file to WAL journaling. In WAL mode readers on other connections see the last
// commit while a writer holds the write lock.
Connection open_file(const std::filesystem::path& path) {
    auto connection = Connection::open(path, kFlags);
    EXPECT_TRUE(connection.has_value());
    EXPECT_TRUE(connection->execute_batch("PRAGMA journal_mode = WAL;").has_value());
    return std::move(*connection);
}

// Returns -1 when the count can't be read. No case expects -1, so a failed read shows up as a
// count mismatch.
std::int64_t count_rows(Connection& connection) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM t");
    EXPECT_TRUE(statement.has_value());
    EXPECT_TRUE(step_to_row(*statement).has_value());
    return statement->column_int64(0).value_or(-1);
}

TEST(Transaction, KeepsWritesOnlyWhenCommitted) {
    struct Case {
        const char* name;
        TransactionKind kind;
        bool commit;
        bool fail_midway;  // a later statement fails and the code returns early, as a command does
        std::int64_t rows_after;
    };
    const Case cases[] = {
        {"deferred, committed", TransactionKind::Deferred, true, false, 2},
        {"deferred, dropped", TransactionKind::Deferred, false, false, 0},
        {"immediate, committed", TransactionKind::Immediate, true, false, 2},
        {"immediate, dropped", TransactionKind::Immediate, false, false, 0},
        {"deferred, failed statement", TransactionKind::Deferred, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory directory;
        auto connection = open_file(directory.path() / "t.db");
        ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        // The guard lives inside the lambda, so each early return destroys it. The uncommitted and
        // failed cases expect 0 rows, which shows that destroying the guard without commit rolls
        // the writes back.
        auto run = [&]() -> std::expected<void, Error> {
            auto transaction = Transaction::begin(connection, c.kind);
            if (!transaction) return std::unexpected(transaction.error());
            if (auto inserted =
                    connection.execute_batch("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
                !inserted)
                return inserted;
            if (c.fail_midway) {
                // Inserting id 1 again breaks the primary key. In SQLite a failed statement undoes
                // only its own changes, so the two earlier rows go only through the guard's
                // rollback.
                if (auto failed = connection.execute_batch("INSERT INTO t VALUES (1)"); !failed)
                    return failed;
            }
            if (!c.commit) return {};
            return transaction->commit();
        };
        auto result = run();
        // Only the failing case returns an error. Every path must leave the connection outside a
        // transaction.
        EXPECT_EQ(result.has_value(), !c.fail_midway);
        EXPECT_FALSE(connection.in_transaction());
        EXPECT_EQ(count_rows(connection), c.rows_after);
        // What another connection sees is what is on disk.
        auto other = open_file(directory.path() / "t.db");
        EXPECT_EQ(count_rows(other), c.rows_after);
    }
}

// A deferred begin takes no lock until the first read or write, so the second connection can still
// insert. An immediate begin takes the write lock at once, so the insert fails with SQLITE_BUSY.
// With a zero busy timeout it fails at once instead of waiting.
TEST(Transaction, ImmediateTakesTheWriteLockAtBegin) {
    struct Case {
        TransactionKind first;
        bool second_can_write;
    };
    const Case cases[] = {{TransactionKind::Deferred, true}, {TransactionKind::Immediate, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first == TransactionKind::Immediate ? "immediate" : "deferred");
        testing::TemporaryDirectory directory;
        auto first = open_file(directory.path() / "t.db");
        ASSERT_TRUE(first.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        auto second = open_file(directory.path() / "t.db");
        ASSERT_TRUE(
            second.set_busy_timeout(std::chrono::milliseconds(0)));  // fail at once instead of waiting

        auto transaction = Transaction::begin(first, c.first);
        ASSERT_TRUE(transaction.has_value());
        auto written = second.execute_batch("INSERT INTO t VALUES (7)");
        EXPECT_EQ(written.has_value(), c.second_can_write);
        if (!written) {
            EXPECT_EQ(written.error().code, SQLITE_BUSY);
        }
    }
}

TEST(Transaction, ExplicitRollbackEndsItOnce) {
    testing::TemporaryDirectory directory;
    auto connection = open_file(directory.path() / "t.db");
    ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    auto transaction = Transaction::begin(connection, TransactionKind::Deferred);
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(connection.execute_batch("INSERT INTO t VALUES (1)"));
    // Rollback ends the transaction on the connection and undoes the insert.
    transaction->rollback();
    EXPECT_FALSE(connection.in_transaction());
    EXPECT_EQ(count_rows(connection), 0);
    // The guard remembers that it has ended. A later commit reports SQLITE_MISUSE and does not
    // issue a second end.
    auto commit_after = transaction->commit();
    ASSERT_FALSE(commit_after.has_value());
    EXPECT_EQ(commit_after.error().code, SQLITE_MISUSE);
}

// SQLite refuses a nested BEGIN and gives its own message. The error is passed through and no
// rollback is issued.
TEST(Transaction, BeginInsideATransactionFails) {
    testing::TemporaryDirectory directory;
    auto connection = open_file(directory.path() / "t.db");
    auto outer = Transaction::begin(connection, TransactionKind::Deferred);
    ASSERT_TRUE(outer.has_value());
    auto inner = Transaction::begin(connection, TransactionKind::Immediate);
    ASSERT_FALSE(inner.has_value());
    EXPECT_EQ(inner.error().message, "cannot start a transaction within a transaction");
    EXPECT_TRUE(connection.in_transaction());  // the failed begin must not end the outer one
}

}  // namespace
}  // namespace pelliquart::sqlite
