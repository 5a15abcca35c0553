/*
 * Creates a throwaway PostgreSQL database for one benchmark program and gives its connection
 * details both to bare libpq code and to the project's Connection. The constructor creates the
 * database through the server's postgres database, then parses KANDOR_TEST_PG into the separate
 * fields configure needs, optionally loads the desk schema, and only then marks itself ready. The
 * destructor drops the database only when ready. Callers check ready() before using conninfo() or
 * configure(), because with the variable unset nothing is created and every field stays empty.
 */
#pragma once
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

#include "database/SkryptBazy.h"
#include "platform/db/Connection.h"

// A database of its own for one benchmark program, on the server named by
// KANDOR_TEST_PG, dropped when the program ends; empty, or with the desk's
// tables as a new installation has them.
class ScratchDatabase {
public:
    enum class Schema { Empty, Desk };

    explicit ScratchDatabase(const std::string& prefix, Schema schema = Schema::Empty)
    {
        const char* env = std::getenv("KANDOR_TEST_PG");
        if (env == nullptr || *env == '\0')
            return;
        base_ = env;
        // The name joins the prefix, the process id and a draw below 100000. For example, prefix
        // "sloty", pid 4321 and draw 587 give kb_sloty_4321_587, so concurrent programs rarely
        // collide. It goes into SQL unquoted, so the prefix must be a plain lower-case identifier.
        name_ = "kb_" + prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(std::random_device{}() % 100000);
        admin("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");

        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(base_.c_str(), &error);
        if (options == nullptr) {
            PQfreemem(error);
            throw std::runtime_error("KANDOR_TEST_PG is not a conninfo string");
        }
        // Only host, port, user and password are copied out, and keywords without a value are
        // skipped, leaving empty strings and port 0. Any other keyword reaches the server through
        // conninfo() but never through configure().
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (o->val == nullptr)
                continue;
            const std::string key = o->keyword;
            if (key == "host")
                host_ = o->val;
            else if (key == "port")
                port_ = std::atoi(o->val);
            else if (key == "user")
                user_ = o->val;
            else if (key == "password")
                password_ = o->val;
        }
        PQconninfoFree(options);
        if (schema == Schema::Desk) {
            try {
                // On failure the half-built database is dropped before rethrowing. Because ready_
                // is still false, the destructor will not try to drop it a second time.
                createDeskSchema();
            } catch (...) {
                admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
                throw;
            }
        }
        ready_ = true;
    }

    ~ScratchDatabase()
    {
        if (ready_)
            admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }

    bool ready() const { return ready_; }
    std::string conninfo() const { return base_ + " dbname=" + name_; }

    void configure(platform::db::Connection& connection) const
    {
        connection.setHost(host_);
        connection.setPort(port_);
        connection.setDatabase(name_);
        connection.setUser(user_);
        connection.setPassword(password_);
    }

private:
    void createDeskSchema() const
    {
        PGconn* conn = PQconnectdb(conninfo().c_str());
        std::string error;
        // Statements run in script order on one connection, and the loop stops at the first one
        // whose status is not PGRES_COMMAND_OK. A statement that returns rows therefore counts as
        // a failure too.
        for (const char* sql : SkryptBazy) {
            PGresult* result = PQexec(conn, sql);
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                error = std::string(sql) + ": " + PQerrorMessage(conn);
            PQclear(result);
            if (!error.empty())
                break;
        }
        PQfinish(conn);
        if (!error.empty())
            throw std::runtime_error(error);
    }

    void admin(const std::string& sql) const
    {
        // It connects to the postgres database because a database cannot be created or dropped
        // from a connection to itself. The error text is copied before PQfinish, since it belongs
        // to the connection.
        PGconn* conn = PQconnectdb((base_ + " dbname=postgres").c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const std::string message = PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error(sql + ": " + message);
    }

    std::string base_;
    std::string name_;
    std::string host_;
    int port_ = 0;
    std::string user_;
    std::string password_;
    bool ready_ = false;
};

// One statement on a bare libpq connection, for the baselines that talk to
// the server without our layers; a failure throws with the server's message.
inline void run(PGconn* conn, const char* sql)
{
    // Only PGRES_COMMAND_OK is success, so this suits statements that return no rows, such as
    // BEGIN, DELETE and COMMIT.
    PGresult* result = PQexec(conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok)
        throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(conn));
}
