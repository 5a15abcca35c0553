#pragma once
#include <memory>

#include "tests/support/TestDatabase.h"

class ServerRelay;

// A fresh database with the data module DM connected to it; with the schema
// built when the test asks for it.
class TestDataModule : public TestDatabase {
public:
    void SetUp() override;
    void TearDown() override;

    // The schema at its current step, with the default rows.
    void createSchema();
    // One value of a query on a connection of its own, as text; "" for NULL;
    // once what the data module's writer was handed is written.
    std::string scalar(const std::string& sql);
    // The same at once, whatever the writer still holds.
    std::string scalarNow(const std::string& sql);
    // Runs a statement on a connection of its own; fails the test on error.
    void exec(const std::string& sql);

protected:
    // DM, new, connected to the given database of the fixture's server.
    void connectDataModule(const std::string& database);

private:
    PGconn* side();
    PGconn* side_ = nullptr;
};

// DM's server gone for the object's life: the sessions of the fixture's
// database are ended, and DM's next connection goes to a relay on
// 127.0.0.1 that refuses it. DM is pointed back at the server at the end.
class ServerGone {
public:
    explicit ServerGone(TestDataModule& fixture);
    ~ServerGone();
    ServerGone(const ServerGone&) = delete;
    ServerGone& operator=(const ServerGone&) = delete;

private:
    TestDataModule& fixture_;
    std::unique_ptr<ServerRelay> relay_;
};

// A fresh database with the schema built and DM connected. The schema is
// built once per test program, in a database each test's own is copied
// from: its statements cost more than most tests.
class TestSchema : public TestDataModule {
protected:
    std::string sourceDatabase() override;
};
