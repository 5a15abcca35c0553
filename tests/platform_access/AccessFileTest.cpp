/*
 * Tests AccessFile, which gets an Access database's tables by running a separate reader program
 * and decoding what it writes, against a fixture whose tables AdminManifestTables lists. Folder
 * gives a test a private temporary directory for damaged database files and for shell scripts that
 * take the reader's place, so crashes, hangs, oversized output and bad streams can be made at
 * will. Failure turns a read into the message of the ReadError it throws. The last test checks the
 * fixture with mdb-tables from mdbtools, without AccessFile.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/AccessFile.h"
#include "platform/access/Stream.h"
#include "tests/support/AdminFixture.h"

using namespace platform::access;
namespace fs = std::filesystem;

namespace {

// Options that run the real reader; every other option keeps its default.
AccessFile::Options Reader() {
    AccessFile::Options options;
    options.program = MdbReadProgram();
    return options;
}

class Folder {
public:
    // The process id and a per-process counter keep apart the folders made in one run and those of
    // runs side by side.
    Folder()
        : path_(fs::temp_directory_path() /
                ("kandor_access_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++))) {
        fs::create_directories(path_);
    }
    // remove_all takes the folder with every file written into it, so a Folder's files live only
    // as long as it does.
    ~Folder() { fs::remove_all(path_); }
    std::string file(const std::string& name, std::string_view bytes) const {
        const fs::path p = path_ / name;
        // Written in binary so the bytes reach the file unchanged; an empty view gives an empty
        // file.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // A stand-in for the reader: a shell script of the given body.
    std::string script(const std::string& body) const {
        // The first line makes /bin/sh run the body; the mode 0700 set next lets AccessFile start
        // the file as a program.
        const std::string p = file("reader.sh", "#!/bin/sh\n" + body + "\n");
        ::chmod(p.c_str(), 0700);
        return p;
    }

private:
    // Shared by every Folder in the process and raised on each construction.
    static inline int counter_ = 0;
    fs::path path_;
};

// Reads at most count bytes from the file's start; a shorter file gives all of it and a missing
// one gives "", since gcount says how many were read.
std::string Bytes(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string RandomBytes(std::size_t count) {
    // A fixed seed gives the same bytes on every run, so a failure repeats.
    std::mt19937 generator(20240611);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(generator());
    return bytes;
}

// The failure's message, or "" when the read succeeded.
std::string Failure(AccessFile& file, const std::string& table = {}) {
    try {
        // An empty table name asks for the list of names, any other for that one table.
        if (table.empty())
            file.tableNames();
        else
            file.table(table);
    } catch (const ReadError& e) {
        // Only ReadError is caught; any other exception leaves the test.
        return e.what();
    }
    return {};
}

} // namespace

TEST(AccessFileTest, TheFixtureReadsAsItsManifestDescribesIt) {
    AccessFile file(AdminFixturePath(), Reader());
    const std::vector<Table> expected = AdminManifestTables();

    std::vector<std::string> names;
    for (const Table& t : expected)
        names.push_back(t.name);
    // The list is expected sorted ignoring case, so the manifest's names are sorted the same way
    // before comparing.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    });
    EXPECT_EQ(file.tableNames(), names);

    for (const Table& want : expected) {
        SCOPED_TRACE(want.name);
        const Table got = file.table(want.name);
        EXPECT_EQ(got.columns, want.columns);
        EXPECT_EQ(got.rows, want.rows);
    }
}

TEST(AccessFileTest, SeveralTablesAreReadInOneRunOfTheReader) {
    const Folder folder;
    const std::string runs = folder.file("runs", "");
    AccessFile::Options options;
    // The script logs a line into runs on each start and then execs the real reader with the same
    // arguments, so it reads just as the reader does.
    options.program = folder.script("echo run >> '" + runs + "'\nexec '" + MdbReadProgram() + "' \"$@\"");
    AccessFile file(AdminFixturePath(), options);
    std::vector<std::string> names;
    std::vector<Table> expected;
    for (const Table& t : AdminManifestTables()) {
        names.push_back(t.name);
        expected.push_back(t);
    }
    EXPECT_EQ(file.tables(names), expected);
    // One line in the log means tables() started the reader once for all the names.
    EXPECT_EQ(Bytes(runs, 1000), "run\n");
}

TEST(AccessFileTest, TablesAreFoundIgnoringCase) {
    AccessFile file(AdminFixturePath(), Reader());
    const Table groups = file.table("GRUPYOSOB");
    ASSERT_EQ(groups.rows.size(), 3u);
    // Column name in another case too; the text shows Polish letters come through unchanged.
    EXPECT_EQ(groups.rows[2][*groups.column("NAZWA")].text(), "Zażółć gęślą jaźń / ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
}

TEST(AccessFileTest, FilesThatAreNoAccessDatabaseFailWithAMessage) {
    const Folder folder;
    const std::string fixture = AdminFixturePath();
    struct Case {
        std::string_view name;
        std::string path;
        std::string table;
    };
    // The cut cases end the fixture after 4096, 3 * 4096 bytes and half its size; those naming
    // Osoby get past the list of tables so the table read itself must fail, and the .missing path
    // is never written.
    const Case cases[] = {
        {"no such file", folder.file("x", "") + ".missing", ""},
        {"empty file", folder.file("empty.mdb", ""), ""},
        {"random bytes", folder.file("random.mdb", RandomBytes(64 * 1024)), ""},
        {"cut after the header page", folder.file("cut1.mdb", Bytes(fixture, 4096)), ""},
        {"cut after the catalogue", folder.file("cut2.mdb", Bytes(fixture, 3 * 4096)), "Osoby"},
        {"cut in half", folder.file("cut3.mdb", Bytes(fixture, fs::file_size(fixture) / 2)), "Osoby"},
        {"a table that is not there", fixture, "Lokatorzy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessFile file(c.path, Reader());
        // Any message will do; only that the read threw is checked.
        EXPECT_NE(Failure(file, c.table), "");
    }
    // The desk reads on as if nothing had happened.
    AccessFile good(fixture, Reader());
    EXPECT_EQ(good.table("Osoby").rows.size(), 5u);
}

TEST(AccessFileTest, AReaderThatFailsIsAFailureNeverAResult) {
    // A stream the cases treat as whole, so only the exit code that follows can make the read
    // fail.
    const std::string end = "printf 'KMDB\\001Z\\000\\000\\000\\000'";
    struct Case {
        std::string_view name;
        std::string body;
        std::string_view message;
    };
    // Stream cut off declares a payload of 5 bytes and sends 2; output beyond the limit sends
    // 3000000 bytes, past the 1 MiB set below; the hang cases outlast the 300 ms time-out.
    const Case cases[] = {
        {"crash", "printf 'KMDB\\001'; kill -SEGV $$", "przerwał pracę (sygnał 11)"},
        {"hang", "printf 'KMDB\\001'; exec sleep 30", "nie zakończył pracy w ciągu 300 ms"},
        {"hang after closing its output", "exec >/dev/null; exec sleep 30", "nie zakończył pracy w ciągu 300 ms"},
        {"garbage", "head -c 5000 /dev/urandom", "nieprawidłowe dane"},
        {"stream cut off", "printf 'KMDB\\001N\\005\\000\\000\\000Ab'", "nieprawidłowe dane"},
        {"output beyond the limit", "head -c 3000000 /dev/zero", "więcej niż 1 MB"},
        {"error code after a whole stream", end + "; exit 3", "zakończył pracę z kodem 3"},
        {"error code after garbage", "printf 'xyz'; exit 4", "zakończył pracę z kodem 4"},
        {"its own message", "printf 'KMDB\\001E\\004\\000\\000\\000Brak'; exit 1", "Brak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        AccessFile::Options options;
        options.program = folder.script(c.body);
        options.timeout = std::chrono::milliseconds(300);
        options.maxOutput = std::size_t{1} << 20;
        int turns = 0;
        // Counts the calls AccessFile makes while it waits for the reader.
        options.whileWaiting = [&] { ++turns; };
        // The scripts ignore their arguments, so the path need not exist.
        AccessFile file("any.mdb", options);
        // The message after << is built only when the expectation fails, and it then runs the
        // reader a second time.
        EXPECT_NE(Failure(file).find(c.message), std::string::npos) << Failure(file);
        if (c.name.starts_with("hang")) {
            // Only the hang cases surely wait long enough for a call.
            EXPECT_GT(turns, 0) << "the caller's timers went on while it waited";
        }
    }
}

TEST(AccessFileTest, AMissingReaderIsAFailure) {
    AccessFile::Options options;
    options.program = "/nonexistent/kandor-mdbread";
    AccessFile file(AdminFixturePath(), options);
    EXPECT_NE(Failure(file).find("Nie można uruchomić"), std::string::npos);
}

TEST(AccessFileTest, MdbToolsListsTheFixturesTables) {
    // popen runs the command through the shell; -1 lists one table name per line.
    FILE* pipe = ::popen(("mdb-tables -1 '" + AdminFixturePath() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        listing += buffer;
    // pclose gives the command's exit status, which is also non-zero when the shell cannot find
    // mdb-tables.
    ASSERT_EQ(::pclose(pipe), 0) << "mdb-tables (package mdbtools) did not run";
    std::set<std::string> listed;
    // A last line without a line feed is taken whole, as npos - at runs to the end, and a final
    // line feed ends the loop without adding an empty name.
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t lf = listing.find('\n', at);
        listed.insert(listing.substr(at, lf - at));
        at = lf == std::string::npos ? listing.size() : lf + 1;
    }
    std::set<std::string> expected;
    for (const Table& t : AdminManifestTables())
        expected.insert(t.name);
    // Sets make the comparison ignore order.
    EXPECT_EQ(listed, expected);
}
