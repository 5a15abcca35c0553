#pragma once
#include <string>
#include <vector>

namespace platform::db {

class Connection;
class Table;

// One unit of writes: BEGIN, or a SAVEPOINT when the connection is already
// in a caller's transaction, so that the caller's own rollback still takes
// everything. Rolled back when it ends without commit() (a throw included),
// and never throws from its destructor.
//
// A table component keeps the rows it posted; after a rollback the server
// has forgotten them, so every table named with refreshAfterRollback() reads
// its rows again (or closes, when even that fails).
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void refreshAfterRollback(Table& table);
    // Throws the server's error when the commit fails; the transaction is
    // then rolled back.
    void commit();
    void rollback() noexcept;
    bool nested() const { return !savepoint_.empty(); }

private:
    Connection& connection_;
    std::string savepoint_;
    std::vector<Table*> tables_;
    bool open_ = true;
};

} // namespace platform::db
