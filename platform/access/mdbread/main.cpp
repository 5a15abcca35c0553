// kandor-mdbread: reads an Access file for the desk, which starts it and
// reads its standard output (platform/access/Stream.h).
//   kandor-mdbread FILE          the user tables' names
//   kandor-mdbread FILE TABLE... each table's name, columns and rows
// The file is untrusted and libmdb parses it: whatever goes wrong in here
// ends this process, never the desk. A failure it notices is an 'E' record
// and exit code 1.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/Stream.h"
#include "platform/access/mdbread/MdbFile.h"

namespace mdb = platform::access;

#if defined(__SANITIZE_ADDRESS__)
#define KANDOR_MDBREAD_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KANDOR_MDBREAD_SANITIZED
#endif
#endif

namespace {

void write(std::string_view record) {
    if (std::fwrite(record.data(), 1, record.size(), stdout) != record.size())
        throw mdb::ReadError("Nie można przekazać danych.");
}

// A file made to loop or swell the parser ends here even when nobody
// watches any more; the desk's own time-out is shorter. The sanitizers'
// shadow memory needs far more address space than any limit would allow.
void limitResources() {
    const rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef KANDOR_MDBREAD_SANITIZED
    const rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

void run(const std::string& path, const std::vector<std::string>& tables) {
    mdb::MdbFile file(path);
    if (tables.empty()) {
        for (const std::string& name : file.tableNames())
            write(mdb::encodeTableName(name));
        return;
    }
    for (const std::string& table : tables) {
        write(mdb::encodeTable(table));
        file.readTable(
            table,
            [](const std::vector<mdb::Column>& columns) {
                for (const mdb::Column& column : columns)
                    write(mdb::encodeColumn(column));
            },
            [](const mdb::Row& row) { write(mdb::encodeRow(row)); });
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kandor-mdbread FILE [TABLE...]\n");
        return 2;
    }
    limitResources();
    int code = 0;
    try {
        write(mdb::kStreamMagic);
        run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        write(mdb::encodeEnd());
    } catch (const std::exception& e) {
        const std::string record = mdb::encodeError(e.what());
        std::fwrite(record.data(), 1, record.size(), stdout);
        code = 1;
    }
    return std::fflush(stdout) == 0 && code == 0 ? 0 : 1;
}
