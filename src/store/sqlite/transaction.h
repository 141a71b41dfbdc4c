// An explicit transaction on one connection: committed only when asked, rolled back otherwise.
// Dropping a transaction that was not committed issues ROLLBACK, so an early error return undoes its writes.
#pragma once

#include <expected>

#include "store/sqlite/connection.h"
#include "store/sqlite/error.h"

namespace pelliquart::sqlite {

// Deferred takes the write lock at the first write; Immediate takes it at BEGIN, so a check and the write
// that depends on it see no other writer in between.
enum class TransactionKind { Deferred, Immediate };

class Transaction {
  public:
    static std::expected<Transaction, Error> begin(Connection& connection, TransactionKind kind);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // On failure the transaction stays open and is rolled back when dropped (or by rollback()).
    std::expected<void, Error> commit();
    // Failures are passed over: either the transaction is gone afterwards or SQLite ended it already.
    void rollback();

  private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}

    Connection* connection_ = nullptr;  // null once committed or rolled back
};

}  // namespace pelliquart::sqlite
