/*
 * Keeps records of server services and installs them with the local service manager.
 * Services::Local picks systemd units when running as root on a system where systemd runs;
 * otherwise a service is only a record file, and start and stop run pg_ctl directly as the
 * service's account. Both refuse line ends before writing, since the record and the unit are read
 * line by line, and both write through WriteText, so each file gets an exact mode. ServiceFileName
 * gives the file name both use, and ServerOptions gives the port and socket folder options for the
 * server.
 */
#include "platform/service/Service.h"

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/process/ChildProcess.h"

namespace platform::service {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> Env(const char* name) {
    // Tells an unset variable (nullopt) apart from a set but empty one; SystemdRuns relies on that
    // difference, the other callers treat both alike.
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool HasLineEnd(const ServerService& s) {
    // Every field that goes into the record or a unit is checked; one line end in any of them
    // refuses the whole service.
    for (const std::string& value : {s.name, s.account, s.binFolder.string(), s.dataFolder.string(), s.port,
                                     s.logFile.string(), s.socketFolder.string()})
        if (value.find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

std::string Reason(const fs::path& path, int error) {
    // For example, EACCES on /etc/x gives "/etc/x: Permission denied".
    return path.string() + ": " + std::system_category().message(error);
}

// Writes the whole text to a new or emptied file with exactly the mode
// given, whatever the umask or the mode an existing file had; on failure
// the reason.
std::optional<std::string> WriteText(const fs::path& path, const std::string& text, mode_t mode) {
    // O_NOFOLLOW refuses a link at path and O_TRUNC empties an existing file; the mode given to
    // open is cut by the umask and applies only to a new file, hence the fchmod.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return Reason(path, errno);
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        return Reason(path, error);
    }
    for (std::size_t done = 0; done < text.size();) {
        // write may take less than asked, so the loop resumes at done; a zero return would loop
        // forever and is turned into EIO.
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return Reason(path, error);
        }
        done += static_cast<std::size_t>(written);
    }
    // close may report a delayed write error, so its failure counts as well.
    if (::close(fd) != 0)
        return Reason(path, errno);
    return std::nullopt;
}

} // namespace

// Makes the folder and any missing parents, each 0755 before the umask: for "/a/b" with /a missing
// it recurses down to "/", which exists, then makes /a and then /a/b.
std::optional<std::string> MakeFolders(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error))
        return std::nullopt;
    const fs::path parent = folder.parent_path();
    // The recursion stops at "/", whose parent is itself, or at an empty parent, as for a single
    // relative name.
    if (!parent.empty() && parent != folder)
        if (auto reason = MakeFolders(parent))
            return reason;
    if (::mkdir(folder.c_str(), 0755) == 0)
        return std::nullopt;
    const int made = errno;
    // EEXIST is fine only when a folder now stands there; a file there gives ENOTDIR as the
    // reason.
    if (made == EEXIST && fs::is_directory(folder, error))
        return std::nullopt;
    return Reason(folder, made == EEXIST ? ENOTDIR : made);
}

namespace {

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

std::string ShellQuoted(std::string_view text) {
    // Inside single quotes a shell takes every character literally; an apostrophe closes the
    // quote, adds an escaped apostrophe and reopens it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// pg_ctl refuses to run as root, so it always runs as the server's account.
// The server it starts keeps its environment for life: the small one, so
// nothing of the caller's (a token, an agent's socket) reaches the account.
int PgCtl(const ServerService& service, const QStringList& arguments) {
    process::ChildProcess child;
    // pg_ctl comes from binFolder and runs in the data folder's parent; a failed switch to the
    // account gives 1 without running anything, else pg_ctl's exit code.
    child.setProgram(Q(service.binFolder / "pg_ctl"), arguments);
    child.setEnvironment(process::ChildProcess::Environment::Small);
    child.setWorkingDirectory(Q(service.dataFolder.parent_path()));
    if (geteuid() == 0 && !child.setAccount(service.account))
        return 1;
    return child.run();
}

bool Running(const ServerService& service) {
    // pg_ctl status exits 0 when a server runs on that data folder; any other code, a failed run
    // included, counts as not running.
    return PgCtl(service, {QStringLiteral("status"), QStringLiteral("-D"), Q(service.dataFolder)}) == 0;
}

class PgCtlServices : public Services {
public:
    bool exists(std::string_view name) override {
        std::error_code error;
        // symlink_status counts any entry as present, a dangling link included.
        return fs::exists(fs::symlink_status(ServiceRecordFolder() / ServiceFileName(name), error));
    }
    bool add(const ServerService& service) override {
        failure_.clear();
        return WriteServiceRecord(service, &failure_);
    }
    bool remove(std::string_view name) override {
        const fs::path record = ServiceRecordFolder() / ServiceFileName(name);
        std::error_code error;
        // fs::remove gives false with no error when nothing was there, which is reported apart
        // from a real failure.
        const bool removed = fs::remove(record, error);
        failure_ = removed ? std::string()
                   : error ? Reason(record, error.value())
                           : record.string() + ": nie ma takiej usługi";
        return removed;
    }
    bool start(std::string_view name) override {
        const std::optional<ServerService> service = ReadServiceRecord(name);
        if (!service)
            return false;
        // A server already running counts as started, so start is not issued twice.
        if (Running(*service))
            return true;
        // The exit code of pg_ctl start is not used; whether the server runs afterwards decides,
        // after -w -t 60 waited up to 60 seconds for it.
        PgCtl(*service, {QStringLiteral("start"), QStringLiteral("-D"), Q(service->dataFolder), QStringLiteral("-l"),
                         Q(service->logFile), QStringLiteral("-o"), QString::fromStdString(ServerOptions(*service)),
                         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
        return Running(*service);
    }
    bool stop(std::string_view name) override {
        const std::optional<ServerService> service = ReadServiceRecord(name);
        if (!service)
            return false;
        // Stops in fast mode and waits up to 60 seconds; the result is pg_ctl's exit code.
        return PgCtl(*service, {QStringLiteral("stop"), QStringLiteral("-D"), Q(service->dataFolder),
                                QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                QStringLiteral("-t"), QStringLiteral("60")}) == 0;
    }
};

QString SystemctlProgram() {
    const std::string program = Env("KANDOR_SYSTEMCTL").value_or("");
    return program.empty() ? QStringLiteral("systemctl") : QString::fromStdString(program);
}

// A set KANDOR_SYSTEMCTL decides alone, empty meaning no systemd and anything else meaning
// systemd; otherwise /run/systemd/system being a folder shows that systemd booted the system.
bool SystemdRuns() {
    if (const auto systemctl = Env("KANDOR_SYSTEMCTL"))
        return !systemctl->empty();
    std::error_code error;
    return fs::is_directory("/run/systemd/system", error);
}

// The service manager gives a unit's server an environment of its own;
// systemctl, run as root, gets no more than any program of this layer.
int Systemctl(const QStringList& arguments, QString* output = nullptr) {
    process::ChildProcess child;
    child.setProgram(SystemctlProgram(), arguments);
    child.setEnvironment(process::ChildProcess::Environment::Small);
    // Each line is appended without a separator, so a one-line answer such as LoadState=loaded
    // reads as printed.
    if (output != nullptr)
        QObject::connect(&child, &process::ChildProcess::line, [output](const QString& line) { *output += line; });
    return child.run();
}

// A setting's value as systemd reads it: a percent sign would start a
// specifier.
std::string UnitValue(std::string_view text) {
    // For example, "50% load" becomes "50%% load".
    std::string value;
    for (char c : text)
        value += c == '%' ? std::string("%%") : std::string(1, c);
    return value;
}

// systemd takes a quoted argument of ExecStart as it stands, except that a
// percent sign starts a specifier, a dollar sign a variable and a
// backslash an escape.
std::string UnitWord(std::string_view text) {
    // For example, a"b$c becomes "a\"b$$c", a word systemd reads back as a"b$c.
    std::string word = "\"";
    for (char c : text) {
        if (c == '%')
            word += "%%";
        else if (c == '$')
            word += "$$";
        else if (c == '\\' || c == '"')
            word += std::string("\\") + c;
        else
            word += c;
    }
    return word + "\"";
}

// The program of ExecStart: systemd expands specifiers in its path but no
// variables, while it expands both in argv[0], which pg_ctl reads to find
// the server. "@" gives the two as words of their own, each spelt for
// where it stands.
std::string UnitProgram(const fs::path& program) {
    // For /opt/pg%1/bin/pg_ctl this gives @"/opt/pg%%1/bin/pg_ctl" "/opt/pg%%1/bin/pg_ctl": the
    // path spelt for specifiers only, then argv[0] through UnitWord.
    std::string path = "\"";
    for (const char c : program.string())
        path += c == '%' ? std::string("%%") : std::string(1, c);
    return "@" + path + "\" " + UnitWord(program.string());
}

class SystemdServices : public Services {
public:
    bool exists(std::string_view name) override {
        QString state;
        Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), Unit(name)}, &state);
        // systemctl show prints LoadState=not-found for an unknown unit; an empty answer, as when
        // systemctl fails, also counts as absent.
        return !state.isEmpty() && state != QStringLiteral("LoadState=not-found");
    }
    bool add(const ServerService& s) override {
        failure_.clear();
        // A line end would end the setting and start one of the caller's.
        if (HasLineEnd(s)) {
            failure_ = "znak końca wiersza w danych usługi";
            return false;
        }
        const fs::path pgCtl = s.binFolder / "pg_ctl";
        // The path is refused up front, since no quoting would get it into ExecStart.
        if (!ProgramPathSystemdTakes(pgCtl.string())) {
            failure_ = pgCtl.string() + ": systemd nie przyjmie w ścieżce programu cudzysłowu, apostrofu, ukośnika "
                                        "wstecznego ani znaku sterującego";
            return false;
        }
        std::ostringstream unit;
        // Type=forking matches pg_ctl start with -w, which returns once the server it launched is
        // up. ExecStop names the same program and data folder, and every value from the service
        // passes through UnitValue or UnitWord.
        unit << "[Unit]\nDescription=" << UnitValue(s.name) << "\nAfter=network.target\n\n"
             << "[Service]\nType=forking\nUser=" << UnitValue(s.account) << "\n"
             << "ExecStart=" << UnitProgram(pgCtl) << " start -D " << UnitWord(s.dataFolder.string()) << " -l "
             << UnitWord(s.logFile.string()) << " -o " << UnitWord(ServerOptions(s)) << " -w -t 60\n"
             << "ExecStop=" << UnitProgram(pgCtl) << " stop -D " << UnitWord(s.dataFolder.string()) << " -m fast\n"
             << "TimeoutSec=120\n\n[Install]\nWantedBy=multi-user.target\n";
        // The unit is written with exactly 0644, replacing a unit of the same file name.
        if (auto reason = WriteText(File(s.name), unit.str(), 0644)) {
            failure_ = *reason;
            return false;
        }
        // daemon-reload comes first so systemd reads the new or changed unit before enable; the
        // first call that fails ends add with its exit code in failure_, and the unit file stays.
        for (const QStringList& arguments : {QStringList{QStringLiteral("daemon-reload")},
                                             QStringList{QStringLiteral("enable"), Unit(s.name)}}) {
            if (const int code = Systemctl(arguments); code != 0) {
                failure_ =
                    "systemctl " + arguments.join(' ').toStdString() + ": kod wyjścia " + std::to_string(code);
                return false;
            }
        }
        return true;
    }
    bool remove(std::string_view name) override {
        // The result of disable is ignored, so a unit already disabled can still be removed;
        // daemon-reload runs whether or not the file went.
        Systemctl({QStringLiteral("disable"), Unit(name)});
        std::error_code error;
        const bool removed = fs::remove(File(name), error);
        failure_ = removed ? std::string()
                   : error ? Reason(File(name), error.value())
                           : File(name).string() + ": nie ma takiej usługi";
        Systemctl({QStringLiteral("daemon-reload")});
        return removed;
    }
    bool start(std::string_view name) override {
        Systemctl({QStringLiteral("start"), Unit(name)});
        // is-active --quiet exits 0 only for an active unit, so start succeeds only when the
        // server actually runs.
        return Systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), Unit(name)}) == 0;
    }
    bool stop(std::string_view name) override { return Systemctl({QStringLiteral("stop"), Unit(name)}) == 0; }

private:
    // For example, "Kandor DB" gives kandor-db.service.
    static QString Unit(std::string_view name) { return QString::fromStdString(ServiceFileName(name) + ".service"); }
    static fs::path File(std::string_view name) {
        // KANDOR_SYSTEMD_UNIT_DIR, when set and not empty, replaces /etc/systemd/system.
        const std::string folder = Env("KANDOR_SYSTEMD_UNIT_DIR").value_or("");
        return fs::path(folder.empty() ? "/etc/systemd/system" : folder) / (ServiceFileName(name) + ".service");
    }
};

} // namespace

std::unique_ptr<Services> Services::Local() {
    // Units take root, to write them and run systemctl, and a running systemd; lacking either,
    // services are records run with pg_ctl.
    if (geteuid() == 0 && SystemdRuns())
        return std::make_unique<SystemdServices>();
    return std::make_unique<PgCtlServices>();
}

std::string ServiceFileName(std::string_view name) {
    std::string file;
    // Blanks and slashes become dashes and letters are lowercased: "Main DB/2" gives "main-db-2".
    // Distinct names such as "A B" and "a-b" give the same file.
    for (char c : name)
        file += c == ' ' || c == '/' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
}

fs::path ServiceRecordFolder() {
    // The first of these wins: $KANDOR_REGISTRY_DIR/services, /etc/kandor/services for root,
    // $XDG_CONFIG_HOME/kandor/services, then $HOME/.config/kandor/services, with "/" standing for
    // an unset HOME.
    if (const std::string moved = Env("KANDOR_REGISTRY_DIR").value_or(""); !moved.empty())
        return fs::path(moved) / "services";
    if (geteuid() == 0)
        return "/etc/kandor/services";
    const std::string config = Env("XDG_CONFIG_HOME").value_or("");
    const std::string home = Env("HOME").value_or("");
    return (config.empty() ? fs::path(home.empty() ? "/" : home) / ".config" : fs::path(config)) / "kandor/services";
}

std::optional<ServerService> ReadServiceRecord(std::string_view name) {
    // Each line splits at its first '=', so a value may hold '='; lines without one are skipped, a
    // later duplicate key wins, and a record lacking any of the seven keys gives nullopt.
    std::ifstream file(ServiceRecordFolder() / ServiceFileName(name));
    if (!file)
        return std::nullopt;
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(file, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (const char* key : {"name", "account", "bin", "data", "port", "log", "sockets"})
        if (!values.count(key))
            return std::nullopt;
    return ServerService{values["name"], values["account"], values["bin"], values["data"],
                         values["port"], values["log"],     values["sockets"]};
}

bool WriteServiceRecord(const ServerService& s, std::string* failure) {
    // failure may be null; the reason is then dropped and only false returned.
    const auto fail = [failure](std::string reason) {
        if (failure != nullptr)
            *failure = std::move(reason);
        return false;
    };
    if (HasLineEnd(s))
        return fail("znak końca wiersza w danych usługi");
    const fs::path folder = ServiceRecordFolder();
    if (auto reason = MakeFolders(folder))
        return fail(*reason);
    std::ostringstream record;
    // One key=value per line, with the same keys ReadServiceRecord requires; line ends were
    // refused above, so no value can spill onto another line.
    record << "name=" << s.name << "\naccount=" << s.account << "\nbin=" << s.binFolder.string()
           << "\ndata=" << s.dataFolder.string() << "\nport=" << s.port << "\nlog=" << s.logFile.string()
           << "\nsockets=" << s.socketFolder.string() << "\n";
    if (auto reason = WriteText(folder / ServiceFileName(s.name), record.str(), 0644))
        return fail(*reason);
    return true;
}

std::string ServerOptions(const ServerService& service) {
    // The server reads its socket folders as a list split at commas; one in
    // double quotes is taken whole, commas and blanks included.
    std::string folder = "\"";
    for (const char c : service.socketFolder.string())
        folder += c == '"' ? std::string("\"\"") : std::string(1, c);
    // A double quote in the folder is doubled inside the list's double quotes, and the whole is
    // single-quoted for a shell: port 5432 and folder /run/a"b give -p '5432' -k '"/run/a""b"'.
    return "-p " + ShellQuoted(service.port) + " -k " + ShellQuoted(folder + "\"");
}

// systemd refuses a program path that holds a quote, an apostrophe, a
// backslash or a control character ("special characters"), whatever the
// quoting.
bool ProgramPathSystemdTakes(std::string_view path) {
    // char may be signed, so c >= 0 keeps the bytes of UTF-8 letters, negative there, from
    // counting as control characters.
    for (const char c : path)
        if ((c >= 0 && c < ' ') || c == 0x7f || c == '"' || c == '\'' || c == '\\')
            return false;
    return true;
}

} // namespace platform::service
