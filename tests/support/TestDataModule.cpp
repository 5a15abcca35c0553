/*
 * Connects a new DM to each test's database after TestDatabase::SetUp and deletes it in TearDown.
 * Test queries use one extra libpq connection, made on first use by side() through connect(), so
 * the fixture closes it. TestSchema builds the schema once per program in a lasting database that
 * each test's own is copied from. ServerGone points DM's FDConnection at a refusing relay.
 */
#include "tests/support/TestDataModule.h"

#include "database/Database.h"
#include "database/TDM.h"
#include "tests/support/ServerRelay.h"

void TestDataModule::SetUp() {
    TestDatabase::SetUp();
    // Without a database from the base SetUp there is nothing to connect DM to.
    if (IsSkipped() || HasFatalFailure())
        return;
    connectDataModule(database());
}

void TestDataModule::connectDataModule(const std::string& database) {
    DM = new TDM;
    DM->FDConnection.setHost(host());
    DM->FDConnection.setPort(port());
    DM->FDConnection.setDatabase(database);
    DM->FDConnection.setUser(user());
    DM->FDConnection.setPassword(password());
    DM->FDConnection.open();
}

PGconn* TestDataModule::side() {
    if (!side_)
        side_ = connect();
    return side_;
}

void TestDataModule::TearDown() {
    side_ = nullptr; // closed with the fixture's other connections
    delete DM;
    DM = nullptr;
    TestDatabase::TearDown();
}

void TestDataModule::createSchema() { ASSERT_TRUE(UtworzBaze()); }

std::string TestDataModule::scalar(const std::string& sql) {
    // The wait for the writer is bounded at 30 s; if it runs out, the test fails but the query
    // still runs.
    if (DM)
        EXPECT_TRUE(DM->Pisarz.Oproznij(std::chrono::seconds(30))) << "the writer still holds writes";
    return scalarNow(sql);
}

std::string TestDataModule::scalarNow(const std::string& sql) {
    PGconn* conn = side();
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value;
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    else if (PQntuples(result) > 0 && !PQgetisnull(result, 0, 0))
        value = PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

void TestDataModule::exec(const std::string& sql) {
    PGconn* conn = side();
    PGresult* result = PQexec(conn, sql.c_str());
    const auto status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
}

std::string TestSchema::sourceDatabase() {
    // One server per test program (KANDOR_TEST_PG), so one built schema.
    static std::string built;
    static std::string failure;
    // The statics keep the outcome for the whole program: once built or failed, later calls
    // neither rebuild nor retry, and each call reports the failure.
    if (built.empty() && failure.empty()) {
        const std::string name = createLastingDatabase(failure);
        if (name.empty()) {
            failure = "cannot create the database to build the schema in: " + failure;
        } else {
            connectDataModule(name);
            if (UtworzBaze())
                built = name;
            else
                failure = "the schema could not be built in " + name;
            // The copies are made from it only once no session is left on it.
            delete DM;
            DM = nullptr;
        }
    }
    if (!failure.empty())
        ADD_FAILURE() << failure;
    return built;
}

ServerGone::ServerGone(TestDataModule& fixture)
    : fixture_(fixture), relay_(std::make_unique<ServerRelay>(fixture.host(), fixture.port())) {
    relay_->setMode(ServerRelay::Mode::Refuse);
    DM->FDConnection.setHost("127.0.0.1");
    DM->FDConnection.setPort(relay_->port());
    // Every other session on the test database, DM's included, is ended; the side connection
    // running this statement is excluded by pg_backend_pid, so exec keeps working.
    fixture_.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                  "AND pid <> pg_backend_pid()");
}

ServerGone::~ServerGone() {
    DM->FDConnection.setHost(fixture_.host());
    DM->FDConnection.setPort(fixture_.port());
}
