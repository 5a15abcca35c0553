#include "platform/service/Service.h"

#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/process/ChildProcess.h"

namespace platform::service {

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

std::string ShellQuoted(std::string_view text) {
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
int PgCtl(const ServerService& service, const QStringList& arguments) {
    process::ChildProcess child;
    child.setProgram(Q(service.binFolder / "pg_ctl"), arguments);
    child.setWorkingDirectory(Q(service.dataFolder.parent_path()));
    if (geteuid() == 0 && !child.setAccount(service.account))
        return 1;
    return child.run();
}

bool Running(const ServerService& service) {
    return PgCtl(service, {QStringLiteral("status"), QStringLiteral("-D"), Q(service.dataFolder)}) == 0;
}

class PgCtlServices : public Services {
public:
    bool exists(std::string_view name) override {
        std::error_code error;
        return fs::exists(fs::symlink_status(ServiceRecordFolder() / ServiceFileName(name), error));
    }
    bool add(const ServerService& service) override { return WriteServiceRecord(service); }
    bool remove(std::string_view name) override {
        std::error_code error;
        return fs::remove(ServiceRecordFolder() / ServiceFileName(name), error);
    }
    bool start(std::string_view name) override {
        const std::optional<ServerService> service = ReadServiceRecord(name);
        if (!service)
            return false;
        if (Running(*service))
            return true;
        PgCtl(*service, {QStringLiteral("start"), QStringLiteral("-D"), Q(service->dataFolder), QStringLiteral("-l"),
                         Q(service->logFile), QStringLiteral("-o"), QString::fromStdString(ServerOptions(*service)),
                         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
        return Running(*service);
    }
    bool stop(std::string_view name) override {
        const std::optional<ServerService> service = ReadServiceRecord(name);
        if (!service)
            return false;
        return PgCtl(*service, {QStringLiteral("stop"), QStringLiteral("-D"), Q(service->dataFolder),
                                QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                QStringLiteral("-t"), QStringLiteral("60")}) == 0;
    }
};

int Systemctl(const QStringList& arguments, QString* output = nullptr) {
    process::ChildProcess child;
    child.setProgram(QStringLiteral("systemctl"), arguments);
    if (output != nullptr)
        QObject::connect(&child, &process::ChildProcess::line, [output](const QString& line) { *output += line; });
    return child.run();
}

// systemd takes a quoted word of ExecStart as it stands, except that a
// percent sign starts a specifier and a backslash an escape.
std::string UnitWord(std::string_view text) {
    std::string word = "\"";
    for (char c : text) {
        if (c == '%')
            word += "%%";
        else if (c == '\\' || c == '"')
            word += std::string("\\") + c;
        else
            word += c;
    }
    return word + "\"";
}

class SystemdServices : public Services {
public:
    bool exists(std::string_view name) override {
        QString state;
        Systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), Unit(name)}, &state);
        return !state.isEmpty() && state != QStringLiteral("LoadState=not-found");
    }
    bool add(const ServerService& s) override {
        const std::string pgCtl = (s.binFolder / "pg_ctl").string();
        std::ofstream unit(File(s.name), std::ios::trunc);
        unit << "[Unit]\nDescription=" << s.name << "\nAfter=network.target\n\n"
             << "[Service]\nType=forking\nUser=" << s.account << "\n"
             << "ExecStart=" << UnitWord(pgCtl) << " start -D " << UnitWord(s.dataFolder.string()) << " -l "
             << UnitWord(s.logFile.string()) << " -o " << UnitWord(ServerOptions(s)) << " -w -t 60\n"
             << "ExecStop=" << UnitWord(pgCtl) << " stop -D " << UnitWord(s.dataFolder.string()) << " -m fast\n"
             << "TimeoutSec=120\n\n[Install]\nWantedBy=multi-user.target\n";
        unit.close();
        if (!unit)
            return false;
        return Systemctl({QStringLiteral("daemon-reload")}) == 0 &&
               Systemctl({QStringLiteral("enable"), Unit(s.name)}) == 0;
    }
    bool remove(std::string_view name) override {
        Systemctl({QStringLiteral("disable"), Unit(name)});
        std::error_code error;
        const bool removed = fs::remove(File(name), error);
        Systemctl({QStringLiteral("daemon-reload")});
        return removed;
    }
    bool start(std::string_view name) override {
        Systemctl({QStringLiteral("start"), Unit(name)});
        return Systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), Unit(name)}) == 0;
    }
    bool stop(std::string_view name) override { return Systemctl({QStringLiteral("stop"), Unit(name)}) == 0; }

private:
    static QString Unit(std::string_view name) { return QString::fromStdString(ServiceFileName(name) + ".service"); }
    static fs::path File(std::string_view name) {
        return fs::path("/etc/systemd/system") / (ServiceFileName(name) + ".service");
    }
};

} // namespace

std::unique_ptr<Services> Services::Local() {
    std::error_code error;
    if (geteuid() == 0 && fs::is_directory("/run/systemd/system", error))
        return std::make_unique<SystemdServices>();
    return std::make_unique<PgCtlServices>();
}

std::string ServiceFileName(std::string_view name) {
    std::string file;
    for (char c : name)
        file += c == ' ' || c == '/' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
}

fs::path ServiceRecordFolder() {
    const char* folder = std::getenv("KANDOR_REGISTRY_DIR");
    return folder != nullptr && *folder != '\0' ? fs::path(folder) / "services" : fs::path("/etc/kandor/services");
}

std::optional<ServerService> ReadServiceRecord(std::string_view name) {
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

bool WriteServiceRecord(const ServerService& s) {
    for (const std::string& value : {s.name, s.account, s.binFolder.string(), s.dataFolder.string(), s.port,
                                     s.logFile.string(), s.socketFolder.string()})
        if (value.find('\n') != std::string::npos)
            return false;
    std::error_code error;
    fs::create_directories(ServiceRecordFolder(), error);
    std::ofstream file(ServiceRecordFolder() / ServiceFileName(s.name), std::ios::trunc);
    file << "name=" << s.name << "\naccount=" << s.account << "\nbin=" << s.binFolder.string()
         << "\ndata=" << s.dataFolder.string() << "\nport=" << s.port << "\nlog=" << s.logFile.string()
         << "\nsockets=" << s.socketFolder.string() << "\n";
    file.close();
    return static_cast<bool>(file);
}

std::string ServerOptions(const ServerService& service) {
    return "-p " + ShellQuoted(service.port) + " -k " + ShellQuoted(service.socketFolder.string());
}

} // namespace platform::service
