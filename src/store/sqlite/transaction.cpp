#include "store/sqlite/transaction.h"

#include <sqlite3.h>

#include <utility>

namespace pelliquart::sqlite {

std::expected<Transaction, Error> Transaction::begin(Connection& connection, TransactionKind kind) {
    const auto statement = kind == TransactionKind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
    auto begun = connection.execute_batch(statement);
    if (!begun) return std::unexpected(std::move(begun.error()));
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    rollback();
}

std::expected<void, Error> Transaction::commit() {
    if (connection_ == nullptr) return std::unexpected(Error{SQLITE_MISUSE, "no transaction is open"});
    auto committed = connection_->execute_batch("COMMIT");
    if (!committed) return committed;
    connection_ = nullptr;
    return {};
}

void Transaction::rollback() {
    if (connection_ == nullptr) return;
    // SQLite ends the transaction on its own after some failures (a full disk, running out of memory); a
    // ROLLBACK then would only fail, so it is sent only while the transaction is still open.
    if (connection_->in_transaction()) (void)connection_->execute_batch("ROLLBACK");
    connection_ = nullptr;
}

}  // namespace pelliquart::sqlite
