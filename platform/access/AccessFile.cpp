/*
 * Reads an Access database by running a separate reader program, given the file path and any table
 * names as arguments. The reader's standard output comes through a non-blocking pipe. A single
 * deadline covers both reading that output and reaping the process, and the caller's whileWaiting
 * runs about every 10 ms meanwhile. The output is decoded into a Reply, and failures of any stage
 * become ReadError. AccessFile keeps the sorted table names after the first successful read.
 */
#include "platform/access/AccessFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/access/Stream.h"

extern char** environ;

namespace platform::access {

namespace {

using Clock = std::chrono::steady_clock;

// How often the caller's whileWaiting runs while the reader works.
constexpr std::chrono::milliseconds kSlice{10};

// Lead of the error messages, naming the reader.
const std::string kReader = "Program odczytu bazy Access";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The reader's process with its standard output on a pipe; killed and
// reaped when it is dropped before it has ended by itself.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments) {
        int pipeFds[2];
        // Both ends close on exec. The dup2 copy on descriptor 1 does not keep that flag, so the
        // reader gets exactly one copy of the write end.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw ReadError(kReader + ": nie można utworzyć potoku (" + std::strerror(errno) + ").");
        out_ = std::make_unique<Fd>(pipeFds[0]);
        // The parent's write end closes when the constructor returns. Once the reader ends, no
        // writer is left, and read() then returns 0.
        const Fd writeEnd(pipeFds[1]);
        ::fcntl(out_->get(), F_SETFL, O_NONBLOCK);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
        // Nothing of the desk's (its database session, its windows' sockets)
        // is left open to the process that parses the untrusted file.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // The reader starts with no signal blocked or ignored, whatever the
        // desk has set for itself.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // posix_spawn, not posix_spawnp: the program path is used as given, with no PATH search.
        const int error = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            throw ReadError("Nie można uruchomić programu odczytu bazy Access " + program + " (" +
                            std::strerror(error) + ").");
        }
    }
    ~Child() {
        // Only a reader still running is killed; ended() resets pid_ once it has been reaped.
        // waitpid is retried while a signal interrupts it.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int out() const { return out_->get(); }
    void closeOut() { out_->reset(); }

    // The wait status once it has ended; nullopt while it runs.
    std::optional<int> ended() {
        int status = 0;
        // Returns 0 while the reader still runs. That, or an error, gives nullopt.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r != pid_)
            return std::nullopt;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    std::unique_ptr<Fd> out_;
};

std::string duration(std::chrono::milliseconds time) {
    // 30000 ms reads "30 s"; 1500 ms reads "1500 ms".
    if (time.count() % 1000 == 0)
        return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

class Waiting {
public:
    // The deadline is fixed here, so the one timeout covers reading and reaping together. options_
    // is held by reference and must outlive this object.
    Waiting(const AccessFile::Options& options) : options_(options), deadline_(Clock::now() + options.timeout) {}

    // Up to one slice; throws once the time is up.
    std::chrono::milliseconds slice() const {
        // Rounds up, so 0.3 ms left gives a 1 ms slice, not an early time-out. Only a deadline
        // reached or passed throws.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left <= std::chrono::milliseconds::zero())
            throw ReadError(kReader + " nie zakończył pracy w ciągu " + duration(options_.timeout) + ".");
        return std::min(left, kSlice);
    }
    void turn() const {
        if (options_.whileWaiting)
            options_.whileWaiting();
    }

private:
    const AccessFile::Options& options_;
    Clock::time_point deadline_;
};

// Everything the reader writes until it closes its output.
std::string readAll(Child& child, const Waiting& waiting, std::size_t limit) {
    std::string out;
    char buffer[65536];
    for (;;) {
        pollfd p{child.out(), POLLIN, 0};
        // When the time is up, slice() throws. Unwinding destroys the Child, which kills and reaps
        // the reader.
        const int ready = ::poll(&p, 1, static_cast<int>(waiting.slice().count()));
        if (ready < 0 && errno != EINTR)
            throw ReadError(kReader + ": błąd odczytu potoku (" + std::strerror(errno) + ").");
        for (;;) {
            const ssize_t n = ::read(child.out(), buffer, sizeof buffer);
            if (n > 0) {
                // Checked before appending, so the output never grows past the limit. The message
                // gives whole MiB, e.g. a limit of 67108864 shows as 64.
                if (out.size() + static_cast<std::size_t>(n) > limit)
                    throw ReadError(kReader + " przekazał więcej niż " + std::to_string(limit >> 20) + " MB danych.");
                out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                child.closeOut();
                return out;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            throw ReadError(kReader + ": błąd odczytu potoku (" + std::strerror(errno) + ").");
        }
        // Runs after each drain, whether data came or the wait timed out.
        waiting.turn();
    }
}

int waitForEnd(Child& child, const Waiting& waiting) {
    for (;;) {
        if (const auto status = child.ended())
            return *status;
        // Output has already closed, so the end should come soon: the status is checked at least
        // every 2 ms.
        std::this_thread::sleep_for(std::min(waiting.slice(), std::chrono::milliseconds(2)));
        waiting.turn();
    }
}

// A-Z and a-z together, as Access lists them; names equal but for case in
// byte order.
bool alphabetical(const std::string& a, const std::string& b) {
    // For example, "abc" precedes "ABD" because their lowered forms compare "abc" < "abd".
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
    return less || (sameName(a, b) && a < b);
}

} // namespace

AccessFile::AccessFile(std::string path, Options options) : path_(std::move(path)), options_(std::move(options)) {}

std::string AccessFile::defaultProgram() {
    std::error_code error;
    // The reader is expected beside the desk's own executable. Without /proc, the bare name is
    // taken relative to the working directory.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "kandor-mdbread";
    return (self.parent_path() / "kandor-mdbread").string();
}

Reply AccessFile::run(const std::vector<std::string>& arguments) const {
    const std::string program = options_.program.empty() ? defaultProgram() : options_.program;
    const Waiting waiting(options_);
    Child child(program, arguments);
    // Output is read to its end before waiting for the process. A reader blocked on a full pipe
    // would never end.
    const std::string out = readAll(child, waiting, options_.maxOutput);
    const int status = waitForEnd(child, waiting);
    if (WIFSIGNALED(status))
        throw ReadError(kReader + " przerwał pracę (sygnał " + std::to_string(WTERMSIG(status)) + ").");
    // -1 when the status shows neither a normal exit nor a signal.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Reply reply;
    try {
        reply = decodeReply(out);
    } catch (const ReadError&) {
        // A reader that failed says so by its code; its output is no help.
        if (code == 0)
            throw;
    }
    // An error the reply states is preferred to the bare exit code.
    if (reply.error)
        throw ReadError(*reply.error);
    if (code != 0)
        throw ReadError(kReader + " zakończył pracę z kodem " + std::to_string(code) + ".");
    return reply;
}

std::vector<std::string> AccessFile::tableNames() {
    // Only a successful read is kept; after a failure, the next call asks the reader again.
    if (!names_) {
        std::vector<std::string> names = run({path_}).tableNames;
        std::sort(names.begin(), names.end(), alphabetical);
        names_ = std::move(names);
    }
    return *names_;
}

// tables() throws unless it returns one table per name, so front() exists.
Table AccessFile::table(const std::string& name) { return std::move(tables({name}).front()); }

std::vector<Table> AccessFile::tables(const std::vector<std::string>& names) {
    std::vector<std::string> arguments{path_};
    arguments.insert(arguments.end(), names.begin(), names.end());
    Reply reply = run(arguments);
    // The tables are matched to the requested names by position.
    if (reply.tables.size() != names.size())
        throw ReadError(kReader + " nie przekazał wszystkich tabel.");
    // Named as asked: the reader finds a table also by another case.
    for (std::size_t i = 0; i < names.size(); ++i)
        reply.tables[i].name = names[i];
    return std::move(reply.tables);
}

} // namespace platform::access
