#include "platform/service/Accounts.h"

#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace platform::service {

namespace {

int RunTool(const QString& program, const QStringList& arguments) {
    process::ChildProcess child;
    child.setProgram(program, arguments);
    const int code = child.run();
    return child.started() ? code : -1;
}

bool GrantEntry(const std::filesystem::path& path, const AccountIds& ids) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || lchown(path.c_str(), ids.uid, ids.gid) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true;
    const mode_t owner = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((info.st_mode & owner) == owner)
        return true;
    return chmod(path.c_str(), (info.st_mode & 07777) | owner) == 0;
}

bool GrantTree(const std::filesystem::path& path, const AccountIds& ids, const std::function<void()>& between) {
    if (!GrantEntry(path, ids))
        return false;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
        return !error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        if (between)
            between();
        if (!GrantTree(it->path(), ids, between))
            return false;
    }
    return !error;
}

} // namespace

bool IsAdministrator() {
    return geteuid() == 0;
}

std::string CurrentAccount() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(geteuid());
    return found->pw_name;
}

std::optional<AccountIds> FindAccount(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (name.empty() || getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::nullopt;
    return AccountIds{found->pw_uid, found->pw_gid};
}

int CreateAccount(const std::string& name, const std::string& comment) {
    return RunTool(QStringLiteral("useradd"),
                   {QStringLiteral("--system"), QStringLiteral("--user-group"), QStringLiteral("--no-create-home"),
                    QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                    QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"), QString::fromStdString(comment),
                    QStringLiteral("--"), QString::fromStdString(name)});
}

int RemoveAccount(const std::string& name) {
    return RunTool(QStringLiteral("userdel"), {QStringLiteral("--"), QString::fromStdString(name)});
}

bool GrantTreeAccess(const std::filesystem::path& path, const std::string& account,
                     const std::function<void()>& between) {
    const std::optional<AccountIds> ids = FindAccount(account);
    return ids && GrantTree(path, *ids, between);
}

} // namespace platform::service
