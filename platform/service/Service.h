#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::service {

// The database server as a service: which account runs it, where its
// programs and data are, the port it listens on and the file it logs to.
struct ServerService {
    std::string name;
    std::string account;
    std::filesystem::path binFolder;
    std::filesystem::path dataFolder;
    std::string port;
    std::filesystem::path logFile;
    // Where the server puts its local socket (the account must own it).
    std::filesystem::path socketFolder;
};

// The services of this machine, looked up and registered by name.
//
// Where systemd runs and this program is root, a service is the systemd
// unit named after it in lower case with dashes for blanks ("Kandoro
// Database" is kandoro-database.service). Otherwise a service is a record
// file of that name in ServiceRecordFolder(), and starting it runs pg_ctl
// as its account; the same record starts the server again after a restart
// of the machine (scripts/run does so).
//
// KANDOR_SYSTEMCTL names the program run in place of systemctl and stands
// for a running systemd; set but empty, it says no systemd runs.
// KANDOR_SYSTEMD_UNIT_DIR names the folder the units are written to
// (default /etc/systemd/system). Tests use them so that they never reach
// the machine's service manager.
class Services {
public:
    virtual ~Services() = default;
    static std::unique_ptr<Services> Local();

    // Why the last add or remove failed, for the log.
    const std::string& failure() const { return failure_; }

    virtual bool exists(std::string_view name) = 0;
    virtual bool add(const ServerService& service) = 0;
    virtual bool remove(std::string_view name) = 0;
    // True when the service runs afterwards (it may have run before).
    virtual bool start(std::string_view name) = 0;
    virtual bool stop(std::string_view name) = 0;

protected:
    std::string failure_;
};

// Makes the folder and those above it that are missing, 0755 at most:
// the umask may narrow that, never widen it, since what root starts or
// reads is kept there and nobody else may write it. Folders already there
// stay as they are. On failure the reason.
std::optional<std::string> MakeFolders(const std::filesystem::path& folder);

std::string ServiceFileName(std::string_view name);
// $KANDOR_REGISTRY_DIR/services; else, for root, /etc/kandor/services, and
// for anyone else the user's own $XDG_CONFIG_HOME/kandor/services
// (~/.config/kandor/services), since /etc is root's to write.
std::filesystem::path ServiceRecordFolder();

// The record of the pg_ctl backend, one "key=value" a line; nullopt when
// there is none or it lacks a value.
std::optional<ServerService> ReadServiceRecord(std::string_view name);
// False when a value holds a line end or the file cannot be written; why
// goes to failure when given.
bool WriteServiceRecord(const ServerService& service, std::string* failure = nullptr);

// The server's options on pg_ctl's -o, which pg_ctl hands to a shell: each
// value in single quotes, so a port text cannot run anything, and the
// socket folder in double quotes too, as one whole entry of the server's
// list of folders whatever commas it holds.
std::string ServerOptions(const ServerService& service);

// Whether systemd takes the path as the program of a unit's ExecStart.
bool ProgramPathSystemdTakes(std::string_view path);

} // namespace platform::service
