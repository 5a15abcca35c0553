#include "platform/db/Transaction.h"

#include <atomic>
#include <exception>

#include "platform/db/Connection.h"
#include "platform/db/Table.h"

namespace platform::db {

namespace {

// Unique across nesting levels and connections.
std::string nextSavepoint()
{
    static std::atomic<unsigned long> counter{0};
    return "kandor_transaction_" + std::to_string(++counter);
}

} // namespace

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    if (connection_.inTransaction()) {
        savepoint_ = nextSavepoint();
        connection_.execute("SAVEPOINT " + savepoint_);
    } else {
        connection_.execute("BEGIN");
    }
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::refreshAfterRollback(Table& table)
{
    for (Table* known : tables_)
        if (known == &table)
            return;
    tables_.push_back(&table);
}

void Transaction::commit()
{
    if (!open_)
        return;
    try {
        connection_.execute(nested() ? "RELEASE SAVEPOINT " + savepoint_ : std::string("COMMIT"));
    } catch (...) {
        // A failed COMMIT has ended the transaction on the server already;
        // a failed RELEASE leaves the savepoint to roll back.
        rollback();
        throw;
    }
    open_ = false;
}

void Transaction::rollback() noexcept
{
    if (!open_)
        return;
    open_ = false;
    try {
        if (nested()) {
            connection_.execute("ROLLBACK TO SAVEPOINT " + savepoint_);
            connection_.execute("RELEASE SAVEPOINT " + savepoint_);
        } else if (connection_.inTransaction())
            connection_.execute("ROLLBACK");
    } catch (const std::exception&) {
        // A lost session took the transaction with it.
    }
    for (Table* table : tables_) {
        try {
            // A row the server refused is still pending; it is no row now.
            if (table->state() == TableState::Insert || table->state() == TableState::Edit)
                table->cancel();
            if (table->active())
                table->refresh();
        } catch (const std::exception&) {
            table->close();
        }
    }
}

} // namespace platform::db
