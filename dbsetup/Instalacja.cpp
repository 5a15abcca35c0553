#include "dbsetup/Instalacja.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbsetup/NasluchSerwera.h"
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

bool DataFolderExists(const TFormMain& form) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(InstallPath(form, QStringLiteral("data")).toStdString(), error));
}

std::string SocketFolder(const TFormMain& form) {
    return ServerSocketFolder(form).toStdString();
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
        std::error_code error;
        fs::create_directory(SocketFolder(form), error);
    } else {
        // The account gets only what the server writes: its log, the folder
        // of its socket and a data folder already there (a new one is made
        // for initdb). The installation itself stays as it is, so the
        // account cannot change the programs root runs from it, nor files
        // that happen to lie beside it.
        const std::string account = ServerAccount(form);
        const std::string data = InstallPath(form, QStringLiteral("data")).toStdString();
        const bool ok =
            service::GiveFile(InstallPath(form, QStringLiteral("logs.txt")).toStdString(), account) &&
            service::GiveFolder(SocketFolder(form), account, 0755, true) &&
            (!DataFolderExists(form) || (service::GrantTreeAccess(data, account, KeepPainting) &&
                                         // The server starts only on a data folder nobody else may enter.
                                         service::GiveFolder(data, account, 0700, true)));
        if (!ok) {
            Fail(form, QStringLiteral("Stosowanie uprawnień dla użytkownika bazy danych systemu Kandoro nie jest "
                                      "możliwe. Instalacja nie może być kontynuowana."));
            return false;
        }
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
// account can read, removed as soon as initdb has ended. The file is in a
// folder of its own in /tmp, which only the account (and root) may enter
// and, /tmp being sticky, nobody else may rename: whoever owns the
// installation folder could otherwise put a file of its own in its place
// before initdb reads it, and choose the superuser's password.
class PasswordFile {
public:
    PasswordFile(const QString& password, const std::string& account) {
        // /tmp itself, not $TMPDIR: that may be root's own, where the
        // account cannot reach.
        std::string pattern = "/tmp/kandor-initdb-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int fd = folderFd_ < 0 ? -1
                                     : ::openat(folderFd_, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                                0600);
        if (fd < 0) {
            remove();
            return;
        }
        written_ = true;
        const QByteArray text = password.toUtf8() + '\n';
        bool ok = fchmod(fd, 0600) == 0 && write(fd, text.constData(), text.size()) == text.size();
        // The account gets the file, then the folder, only once it is written.
        if (const auto ids = service::FindAccount(account); ok && service::IsAdministrator())
            ok = ids && fchown(fd, ids->uid, ids->gid) == 0 && fchown(folderFd_, ids->uid, ids->gid) == 0;
        ok = close(fd) == 0 && ok;
        if (!ok)
            remove();
    }
    ~PasswordFile() { remove(); }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    bool ok() const { return written_; }
    QString path() const { return QString::fromStdString((fs::path(folder_) / Name).string()); }

private:
    static constexpr const char* Name = "haslo";

    void remove() {
        if (folderFd_ >= 0) {
            ::unlinkat(folderFd_, Name, 0);
            ::close(folderFd_);
            folderFd_ = -1;
        }
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
        folder_.clear();
        written_ = false;
    }
    std::string folder_;
    int folderFd_ = -1;
    bool written_ = false;
};

// As root the data folder is made here, empty and the account's, so that
// initdb, running as the account, needs no right on the installation; made
// tells which folder it was.
bool InitialiseDataFolder(TFormMain& form, std::optional<service::FileIdentity>& made) {
    const QString data = InstallPath(form, QStringLiteral("data"));
    made.reset();
    if (service::IsAdministrator()) {
        made = service::GiveFolder(data.toStdString(), ServerAccount(form), 0700, false);
        if (!made)
            return false;
    }
    const PasswordFile password(form.PgPassword, ServerAccount(form));
    if (password.ok() &&
        RunPiped(form, PostgresTool(form, QStringLiteral("initdb")),
                    {QStringLiteral("-U"), *form.User, QStringLiteral("--pwfile=") + password.path(),
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                     QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256"),
                     QStringLiteral("-D"), InstallPath(form, QStringLiteral("data"))},
                    true))
        return true;
    // An empty folder made for initdb would pass for a database next time.
    if (made)
        service::DeleteTree(data.toStdString(), KeepPainting);
    return false;
}

service::ServerService ServerOf(const TFormMain& form) {
    return {ServiceName.toStdString(),
            ServerAccount(form),
            QFileInfo(PostgresTool(form, QStringLiteral("pg_ctl"))).absolutePath().toStdString(),
            InstallPath(form, QStringLiteral("data")).toStdString(),
            form.Port->toStdString(),
            InstallPath(form, QStringLiteral("logs.txt")).toStdString(),
            SocketFolder(form)};
}

} // namespace

void SetPgPassword(TFormMain& form, const QString& password) {
    form.PgPassword = password;
}

QString InstallPath(const TFormMain& form, const QString& relative) {
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(form.InstallDir.value_or(QString())));
    return relative.isEmpty() ? folder : folder + '/' + relative;
}

// The server writes its socket and lock file here, not into the
// installation, which is not the account's.
QString ServerSocketFolder(const TFormMain& form) {
    return InstallPath(form, QStringLiteral("sockets"));
}

QString PostgresTool(const TFormMain& form, const QString& name) {
    const QFileInfo own(InstallPath(form, QStringLiteral("bin/") + name));
    if (!own.isFile() || !own.isExecutable())
        return SystemTools + '/' + name;
    // Root runs no program that the server's account, or anybody else,
    // could have swapped: the installation, its "bin" and the program must
    // all be root's alone.
    const QString installation = QFileInfo(InstallPath(form)).canonicalFilePath();
    if (service::IsAdministrator() &&
        (installation.isEmpty() || !service::OnlyOwnerMayChange(installation.toStdString()) ||
         !service::OnlyOwnerMayChange(InstallPath(form, QStringLiteral("bin")).toStdString()) ||
         !service::OnlyOwnerMayChange(own.absoluteFilePath().toStdString())))
        return SystemTools + '/' + name;
    return own.absoluteFilePath();
}

bool RunPiped(TFormMain& form, const QString& program, const QStringList& arguments, bool asAccount) {
    platform::process::ChildProcess child;
    child.setProgram(program, arguments);
    child.setEnvironment(platform::process::ChildProcess::Environment::Small);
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
    std::optional<service::FileIdentity> madeNow;
    // An interrupted run goes no further than the stage it was in.
    const auto interrupted = [&form] { return form.Interrupted != 0; };
    for (;;) {
        if (interrupted())
            return false;
        if (DataFolderExists(form)) {
            form.Log(QStringLiteral("Baza danych istnieje w katalogu %1").arg(QDir::cleanPath(*form.InstallDir + "/data")));
        } else {
            form.Log(QStringLiteral("Tworze bazy danych w katalogu %1").arg(QDir::cleanPath(*form.InstallDir + "/data")));
            if (!InitialiseDataFolder(form, madeNow)) {
                Fail(form, QStringLiteral("Utworzenie bazy danych systemu Kandoro nie powiodło się. "
                                          "Instalacja nie może być kontynuowana."));
                return false;
            }
            initialisedNow = true;
            form.Log(QStringLiteral("Ok"));
        }

        if (interrupted())
            return false;
        form.Log(QStringLiteral("Rejestrowanie serwera bazy danych systemu Kandoro"));
        if (!services->add(ServerOf(form))) {
            form.Log(QString::fromStdString(services->failure()));
            Fail(form, QStringLiteral("Nie udało sie zarejestrować serwera bazy danych systemu Kandoro. "
                                      "Instalacja nie może być kontynuowana."));
            return false;
        }
        form.Log(QStringLiteral("Ok"));

        form.Log(QStringLiteral("Aktualizuję pliki konfiguracyjne serwera bazy danych systemu Kandoro"));
        if (!MoveDirectoryFiles(InstallPath(form, QStringLiteral("data.conf")), InstallPath(form, QStringLiteral("data")),
                                madeNow)) {
            Fail(form, QStringLiteral("Nie udało sie zaktualizowac plików konfoguracyjnych serwera bazy danych "
                                      "systemu Kandoro. Instalacja nie może być kontynuowana."));
            return false;
        }
        form.Log(QStringLiteral("Ok"));

        if (interrupted())
            return false;
        form.Log(QStringLiteral("Uruchamiam serwer bazy danych"));
        if (services->start(ServiceName.toStdString())) {
            form.Log(QStringLiteral("Ok"));
            form.ServerStarted = true;
            // Known from now on: postmaster.pid is the account's to rewrite.
            if (const std::optional<pid_t> postmaster = PostmasterPid(InstallPath(form, QStringLiteral("data"))))
                form.Postmaster = IdentityOf(*postmaster);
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

namespace {

// Copies one plain file of the folder from into the folder to, by
// descriptors: neither name may be a link, and an existing destination is
// only ever a plain file with no other name, so nothing outside the folder
// is written.
bool CopyEntry(int from, int to, const std::string& name, const struct stat& folder, std::vector<char>& buffer) {
    const int in = ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int out = ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat source {}, target {};
    bool ok = in >= 0 && out >= 0 && fstat(in, &source) == 0 && S_ISREG(source.st_mode) && fstat(out, &target) == 0 &&
              S_ISREG(target.st_mode) && target.st_nlink == 1 && ftruncate(out, 0) == 0;
    // A new file belongs to whoever owns the folder: the server reads it.
    if (ok && geteuid() == 0)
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
    return ok;
}

} // namespace

bool MoveDirectoryFiles(const QString& source, const QString& destination,
                        const std::optional<service::FileIdentity>& made) {
    const std::string from = source.toStdString();
    const int in = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT;
    const int out = ::open(destination.toStdString().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat prepared {}, folder {};
    // What root copies into the server's folder must be what root (or the
    // user who runs this) put there: nobody else may have written the
    // prepared folder. And the data folder must be the one this run made.
    bool ok = out >= 0 && fstat(in, &prepared) == 0 && fstat(out, &folder) == 0 &&
              (prepared.st_uid == 0 || prepared.st_uid == geteuid()) &&
              (prepared.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
              (!made || *made == service::FileIdentity{folder.st_dev, folder.st_ino});
    std::vector<char> buffer(1 << 20);
    int moved = 0;
    std::vector<std::string> names;
    if (DIR* dir = ok ? fdopendir(::dup(in)) : nullptr) {
        while (const dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
    } else {
        ok = false;
    }
    for (const std::string& name : names) {
        struct stat entry {};
        if (!ok || name.starts_with('.') || fstatat(in, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(entry.st_mode))
            continue;
        ok = CopyEntry(in, out, name, folder, buffer);
        if (ok) {
            ::unlinkat(in, name.c_str(), 0);
            ++moved;
        }
    }
    ::close(in);
    if (out >= 0)
        ::close(out);
    if (!ok || moved == 0)
        return false;
    ::rmdir(from.c_str());
    return true;
}

bool DeleteTree(const QString& path) {
    return service::DeleteTree(path.toStdString(), KeepPainting);
}
