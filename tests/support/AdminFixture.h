#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/access/Table.h"

// The ADMIN database fixture of tests/fixtures/admin and the reader that
// reads it, as built in this build tree.
std::string AdminFixturePath();
std::string MdbReadProgram();

// The tables that manifest.json describes, as a reader should give them.
std::vector<platform::access::Table> AdminManifestTables();

// Tables held in memory: the source of the tests that need no file. Names
// are found ignoring ASCII case, as in a file.
class MemorySource : public platform::access::Source {
public:
    MemorySource() = default;
    explicit MemorySource(const std::vector<platform::access::Table>& tables);

    void add(platform::access::Table table);
    // The named table of the source; it must be there.
    platform::access::Table& operator[](const std::string& name);
    void remove(const std::string& name);

    std::vector<std::string> tableNames() override;
    platform::access::Table table(const std::string& name) override;

private:
    std::map<std::string, platform::access::Table> tables_;
};
