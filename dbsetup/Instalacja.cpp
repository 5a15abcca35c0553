#include "dbsetup/Instalacja.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbsetup/UnitMain.h"
#include "platform/process/ChildProcess.h"
#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;
namespace service = platform::service;
namespace ui = platform::ui;

namespace {

const QString ServiceName = QStringLiteral("Kandoro Database");
const QString SystemTools = QStringLiteral("/usr/lib/postgresql/15/bin");

void Fail(TFormMain& form, const QString& text) {
    ui::MessageBox(&form, QStringLiteral("Kandoro"), text, ui::Icon::Error, ui::Ok, ui::Ok);
}

void KeepPainting() {
    QCoreApplication::processEvents();
}

// Without root there is no account to make or hand files to: the server
// runs as the user who runs the installer.
std::string ServerAccount(const TFormMain& form) {
    return service::IsAdministrator() ? form.User->toStdString() : service::CurrentAccount();
}

bool EnsureAccount(TFormMain& form) {
    if (!service::IsAdministrator()) {
        form.Log(QStringLiteral("Serwer działa na koncie %1: zakładanie konta nie jest potrzebne")
                     .arg(QString::fromStdString(service::CurrentAccount())));
        return true;
    }
    if (service::FindAccount(form.User->toStdString()))
        return true;
    const int error = service::CreateAccount(form.User->toStdString(), "Kandoro service account");
    if (error == 0)
        return true;
    Fail(form, QStringLiteral("Założenie użytkownika bazy danych PostgreSQL zakończyło się niepowodzeniem.\nBłąd numer: %1")
                   .arg(error));
    Fail(form, QStringLiteral("Użytkownik bazy danych systemu Kandoro nie istnieje i nie może zostać utworzony. "
                              "Instalacja nie może być kontynuowana."));
    return false;
}

bool GrantRights(TFormMain& form) {
    form.Log(QStringLiteral("Stosowanie uprawnień do plików bazy danych"));
    if (!service::IsAdministrator()) {
        form.Log(QStringLiteral("Pliki należą już do konta serwera: nie jest to potrzebne"));
    } else {
        const fs::path data = InstallPath(form, QStringLiteral("data")).toStdString();
        if (!service::GrantTreeAccess(InstallPath(form).toStdString(), ServerAccount(form), KeepPainting)) {
            Fail(form, QStringLiteral("Stosowanie uprawnień dla użytkownika bazy danych systemu Kandoro nie jest "
                                      "możliwe. Instalacja nie może być kontynuowana."));
            return false;
        }
        // The server starts only on a data folder nobody else may enter.
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(data, error)))
            fs::permissions(data, fs::perms::owner_all, error);
        form.Log(QStringLiteral("Ok"));
    }
    // A service account needs no further right here: the service manager
    // runs the server as the account it names. What is checked is that
    // the account is known.
    form.Log(QStringLiteral("Stosowanie uprawnień do zarządzania usługą bazy danych"));
    if (!service::FindAccount(ServerAccount(form))) {
        Fail(form, QStringLiteral("Stosowanie uprawnień dla użytkownika bazy danych systemu Kandoro nie powiodło się. "
                                  "Instalacja nie może być kontynuowana."));
        return false;
    }
    form.Log(QStringLiteral("Ok"));
    return true;
}

// initdb reads the superuser's password from a file only the server's
// account can read, removed as soon as initdb has ended.
class PasswordFile {
public:
    PasswordFile(const QString& folder, const QString& password, const std::string& account) {
        std::string pattern = (fs::path(folder.toStdString()) / ".initdb-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            return;
        path_ = pattern;
        const QByteArray text = password.toUtf8() + '\n';
        bool ok = fchmod(fd, 0600) == 0 && write(fd, text.constData(), text.size()) == text.size();
        if (const auto ids = service::FindAccount(account); ok && ids && service::IsAdministrator())
            ok = fchown(fd, ids->uid, ids->gid) == 0;
        ok = close(fd) == 0 && ok;
        if (!ok)
            remove();
    }
    ~PasswordFile() { remove(); }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    bool ok() const { return !path_.empty(); }
    QString path() const { return QString::fromStdString(path_); }

private:
    void remove() {
        if (!path_.empty())
            ::unlink(path_.c_str());
        path_.clear();
    }
    std::string path_;
};

bool InitialiseDataFolder(TFormMain& form) {
    const PasswordFile password(InstallPath(form), form.PgPassword, ServerAccount(form));
    return password.ok() &&
           RunPiped(form, PostgresTool(form, QStringLiteral("initdb")),
                    {QStringLiteral("-U"), *form.User, QStringLiteral("--pwfile=") + password.path(),
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                     QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256"),
                     QStringLiteral("-D"), InstallPath(form, QStringLiteral("data"))},
                    true);
}

service::ServerService ServerOf(const TFormMain& form) {
    return {ServiceName.toStdString(),
            ServerAccount(form),
            QFileInfo(PostgresTool(form, QStringLiteral("pg_ctl"))).absolutePath().toStdString(),
            InstallPath(form, QStringLiteral("data")).toStdString(),
            form.Port->toStdString(),
            InstallPath(form, QStringLiteral("logs.txt")).toStdString(),
            InstallPath(form).toStdString()};
}

bool DataFolderExists(const TFormMain& form) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(InstallPath(form, QStringLiteral("data")).toStdString(), error));
}

bool DeleteEntry(const fs::path& path) {
    KeepPainting();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        // Entries of a folder its owner may not write cannot go.
        if ((info.st_mode & S_IWUSR) == 0 && chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0)
            return false;
        std::error_code error;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            if (!DeleteEntry(it->path()))
                return false;
        if (error)
            return false;
        return ::rmdir(path.c_str()) == 0;
    }
    return ::unlink(path.c_str()) == 0;
}

} // namespace

void SetPgPassword(TFormMain& form, const QString& password) {
    form.PgPassword = password;
}

QString InstallPath(const TFormMain& form, const QString& relative) {
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(form.InstallDir.value_or(QString())));
    return relative.isEmpty() ? folder : folder + '/' + relative;
}

QString PostgresTool(const TFormMain& form, const QString& name) {
    const QFileInfo own(InstallPath(form, QStringLiteral("bin/") + name));
    if (own.isFile() && own.isExecutable())
        return own.absoluteFilePath();
    return SystemTools + '/' + name;
}

bool RunPiped(TFormMain& form, const QString& program, const QStringList& arguments, bool asAccount) {
    platform::process::ChildProcess child;
    child.setProgram(program, arguments);
    child.setPassword(form.PgPassword);
    child.setWorkingDirectory(InstallPath(form));
    if (asAccount && service::IsAdministrator() && !child.setAccount(ServerAccount(form)))
        return false;
    QObject::connect(&child, &platform::process::ChildProcess::line, &form, &TFormMain::Log);
    return child.run() == 0;
}

bool DetectInstalledDatabase(TFormMain& form) {
    form.Log(QStringLiteral("Rozpoznawanie aktualnej wersji bazy danych"));
    const auto services = service::Services::Local();
    form.CurrentDatabaseFound = form.AnyDatabaseFound = services->exists("dbsetup");
    if (!form.CurrentDatabaseFound)
        form.AnyDatabaseFound = services->exists("dbsetup_unknown");
    if (form.CurrentDatabaseFound)
        form.Log(QStringLiteral("Zainstalowana jest aktualna wersja bazy danych"));
    else if (form.AnyDatabaseFound)
        form.Log(QStringLiteral("Wykryto starszą wersję bazy danych"));
    else
        form.Log(QStringLiteral("Nie ma zainstalowanej żadnej bazy danych"));
    return true;
}

bool InstallDatabaseServer(TFormMain& form) {
    if (form.AnyDatabaseFound && form.CurrentDatabaseFound)
        return true;
    form.Log(QStringLiteral("Instalowanie nowej wersji bazy danych"));
    if (!EnsureAccount(form) || !GrantRights(form))
        return false;
    SetPgPassword(form, *form.Pass);
    const auto services = service::Services::Local();
    bool initialisedNow = false;
    for (;;) {
        if (DataFolderExists(form)) {
            form.Log(QStringLiteral("Baza danych istnieje w katalogu %1").arg(QDir::cleanPath(*form.InstallDir + "/data")));
        } else {
            form.Log(QStringLiteral("Tworze bazy danych w katalogu %1").arg(QDir::cleanPath(*form.InstallDir + "/data")));
            if (!InitialiseDataFolder(form)) {
                Fail(form, QStringLiteral("Utworzenie bazy danych systemu Kandoro nie powiodło się. "
                                          "Instalacja nie może być kontynuowana."));
                return false;
            }
            initialisedNow = true;
            form.Log(QStringLiteral("Ok"));
        }

        form.Log(QStringLiteral("Rejestrowanie serwera bazy danych systemu Kandoro"));
        if (!services->add(ServerOf(form))) {
            Fail(form, QStringLiteral("Nie udało sie zarejestrować serwera bazy danych systemu Kandoro. "
                                      "Instalacja nie może być kontynuowana."));
            return false;
        }
        form.Log(QStringLiteral("Ok"));

        form.Log(QStringLiteral("Aktualizuję pliki konfiguracyjne serwera bazy danych systemu Kandoro"));
        if (!MoveDirectoryFiles(QStringLiteral("pgsql/data.conf/"), QStringLiteral("pgsql/data/"))) {
            Fail(form, QStringLiteral("Nie udało sie zaktualizowac plików konfoguracyjnych serwera bazy danych "
                                      "systemu Kandoro. Instalacja nie może być kontynuowana."));
            return false;
        }
        form.Log(QStringLiteral("Ok"));

        form.Log(QStringLiteral("Uruchamiam serwer bazy danych"));
        if (services->start(ServiceName.toStdString())) {
            form.Log(QStringLiteral("Ok"));
            form.ServerStarted = true;
            return true;
        }

        // Re-initialising destroys the whole database: only the operator's
        // Yes does it, never a default answer.
        if (initialisedNow ||
            ui::MessageBox(&form, QStringLiteral("Kandoro"),
                           QStringLiteral("Uruchomienie bazy danych systemu Kandoro nie powiodło sę. Być może należy "
                                          "ponownie zainicjalizować bazę danych. Wiąże się to ze zniszczeniem całej "
                                          "bazy i późniejszym odtworzeniem jej z ostatniej kopii. Czy chcesz aby "
                                          "instalator ponownie zainicjalizował bazę danych?"),
                           ui::Icon::Question, ui::Yes | ui::No, ui::NoButton) != ui::Yes) {
            Fail(form, QStringLiteral("Uruchomienie bazy danych systemu Kandoro nie powiodło się. "
                                      "Instalacja nie może być kontynuowana."));
            return false;
        }
        form.Log(QStringLiteral("Usuwam bazę danych systemu Kandoro"));
        DeleteTree(InstallPath(form, QStringLiteral("data")));
        form.Log(QStringLiteral("Ok"));
        form.Log(QStringLiteral("Wyrejestrowanie serwera bazy danych systemu Kandoro"));
        services->remove(ServiceName.toStdString());
    }
}

bool MoveDirectoryFiles(const QString& source, const QString& destination) {
    const fs::path from = source.toStdString();
    const fs::path to = destination.toStdString();
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(from, error)))
        return true;
    struct stat folder {};
    const bool folderKnown = stat(to.c_str(), &folder) == 0;
    std::vector<char> buffer(1 << 20);
    int moved = 0;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || !fs::is_regular_file(it->symlink_status()))
            continue;
        const int in = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        // A new file belongs to whoever owns the folder: the server reads it.
        const int out = ::open((to / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool ok = in >= 0 && out >= 0;
        if (ok && folderKnown && geteuid() == 0)
            ok = fchown(out, folder.st_uid, folder.st_gid) == 0;
        for (ssize_t n; ok && (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
            ok = n > 0;
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t written = ::write(out, buffer.data() + done, n - done);
                ok = written > 0;
                done += written;
            }
        }
        if (in >= 0)
            ::close(in);
        if (out >= 0 && ::close(out) != 0)
            ok = false;
        if (!ok)
            return false;
        fs::remove(it->path(), error);
        error.clear();
        ++moved;
    }
    if (error || moved == 0)
        return false;
    fs::remove(from, error);
    return true;
}

bool DeleteTree(const QString& path) {
    return DeleteEntry(path.toStdString());
}
