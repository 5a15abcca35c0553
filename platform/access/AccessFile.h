#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/access/Table.h"

namespace platform::access {

struct Reply;

// An Access file (.mdb), read only, through the child program
// kandor-mdbread: the file is untrusted and the library that parses it is C,
// so it is parsed only in that process. Each call runs the program once (for
// all the tables asked for together); a
// crash, a hang past the time-out, an exit with an error, more output than
// the limit or a malformed stream is a ReadError with the reason, and the
// child is gone when the call returns.
class AccessFile : public Source {
public:
    struct Options {
        // The reader; empty: kandor-mdbread in this program's own folder.
        std::string program;
        std::chrono::milliseconds timeout{60000};
        std::size_t maxOutput = std::size_t{256} << 20;
        // Called every few milliseconds while the reader works, so a caller
        // on the main thread can keep its timers going; it must not use
        // this object.
        std::function<void()> whileWaiting;
    };

    explicit AccessFile(std::string path) : AccessFile(std::move(path), Options{}) {}
    AccessFile(std::string path, Options options);

    const std::string& path() const { return path_; }

    // The file's user tables, in alphabetical order; read once and kept.
    std::vector<std::string> tableNames() override;
    Table table(const std::string& name) override;
    std::vector<Table> tables(const std::vector<std::string>& names) override;

    // kandor-mdbread beside the running program.
    static std::string defaultProgram();

private:
    Reply run(const std::vector<std::string>& arguments) const;

    std::string path_;
    Options options_;
    std::optional<std::vector<std::string>> names_;
};

} // namespace platform::access
