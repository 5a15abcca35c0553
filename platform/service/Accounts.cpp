/*
 * Finds, creates and removes the local accounts a service runs under, and hands files and folder
 * trees over to them or deletes them. Creating and removing run useradd and userdel as child
 * processes with a small environment. The tree walks start at AtParent, which opens the folder
 * holding the path and passes its descriptor and the last name on. From there, granting and
 * deleting recurse purely by descriptors. Each entry is first looked at with fstatat without
 * following links, and is opened only when OpenSeen finds the same device and inode. A folder's
 * names are read into a list before any entry is changed, and Descriptor closes every descriptor
 * when it leaves scope.
 */
#include "platform/service/Accounts.h"

#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace platform::service {

namespace {

// useradd and userdel need nothing of this program's environment.
int RunTool(const QString& program, const QStringList& arguments) {
    // The code from run() counts only when the child started; a program that could not start gives
    // -1, whatever run() returned.
    process::ChildProcess child;
    child.setProgram(program, arguments);
    child.setEnvironment(process::ChildProcess::Environment::Small);
    const int code = child.run();
    return child.started() ? code : -1;
}

// A descriptor that closes itself.
class Descriptor {
public:
    // Takes ownership of fd; -1, the default, means none and is never closed.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Moving leaves other at -1, so only the new owner closes the descriptor; with copying and
    // both assignments deleted, it is closed once.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return fd_; }
    // Every failed open below yields -1, so this test is also the open's check.
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens name under the folder parent without following a link there, and
// only when it is still what fstatat saw: a swap in between is refused.
Descriptor OpenSeen(int parent, const std::string& name, const struct stat& seen, int flags, struct stat& opened) {
    // O_NOFOLLOW makes openat fail on a link at name, except with O_PATH, where the link itself
    // opens; the device and inode comparison then refuses anything put there since fstatat looked.
    // Either failure gives an empty Descriptor.
    Descriptor fd(::openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd || fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return Descriptor();
    return fd;
}

// The names in a folder, read at once, so that the walk below them needs
// only the folder's own descriptor.
std::optional<std::vector<std::string>> EntryNames(int folder) {
    // Opens the folder again, because closedir closes the descriptor fdopendir was given; the
    // caller's descriptor stays open for the walk.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return std::nullopt;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        // A null readdir means either the end or an error, told apart only by errno, so it is
        // reset before each call; a failed read gives nullopt, not a partial list.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        const std::string_view name = entry->d_name;
        // The folder itself and its parent are left out, so the recursive walks never revisit a
        // folder or climb above it.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const bool ok = errno == 0;
    closedir(dir);
    return ok ? std::optional(std::move(names)) : std::nullopt;
}

// Runs act on the folder that holds path (opened; the folders above it are
// the caller's choice) and the name of path in it.
bool AtParent(const std::filesystem::path& path, const std::function<bool(int, const std::string&)>& act) {
    // A trailing separator leaves no filename, so the parent path is taken instead: "/srv/data/"
    // gives name "data" in "/srv". "/" gives an empty name and ".." remains a dot name; both are
    // refused.
    std::filesystem::path clean = path.lexically_normal();
    if (!clean.has_filename())
        clean = clean.parent_path();
    const std::string name = clean.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    // A bare name such as "data" has no parent path, so the current folder is opened; the folders
    // above are opened by plain open, following links.
    const std::filesystem::path parent = clean.has_parent_path() ? clean.parent_path() : ".";
    const Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder && act(folder.get(), name);
}

// Declared ahead, since GrantEntry and GrantChildren call each other.
bool GrantEntry(int parent, const std::string& name, const AccountIds& ids, const std::function<void()>& between,
                const std::function<void()>& looked);

// Walks the entries of a folder already opened and granted, in list order; the first entry that
// fails ends the walk with false and leaves the later ones untouched.
bool GrantChildren(int folder, const AccountIds& ids, const std::function<void()>& between,
                   const std::function<void()>& looked) {
    const auto names = EntryNames(folder);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        if (between)
            between();
        if (!GrantEntry(folder, name, ids, between, looked))
            return false;
    }
    return true;
}

bool GrantEntry(int parent, const std::string& name, const AccountIds& ids, const std::function<void()>& between,
                const std::function<void()>& looked) {
    // seen records the entry itself, not a link's target; its type picks the open flags, and its
    // device and inode are what OpenSeen insists on.
    struct stat seen {};
    if (fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const bool folder = S_ISDIR(seen.st_mode);
    const bool plain = folder || S_ISREG(seen.st_mode);
    if (!plain && looked)
        looked();
    // O_PATH opens a link itself, and a pipe or a device without touching
    // it; its owner changes through that descriptor, so a second name of
    // some other file put under name meanwhile is seen and left alone. A
    // second name there from the start is refused as a plain file's is.
    const int flags = folder ? O_RDONLY | O_DIRECTORY : plain ? O_RDONLY | O_NONBLOCK : O_PATH;
    struct stat info {};
    const Descriptor fd = OpenSeen(parent, name, seen, flags, info);
    // A folder's link count grows with its subfolders, so only non-folders are held to the
    // one-name rule.
    if (!fd || (!folder && info.st_nlink > 1 && info.st_uid != ids.uid))
        return false;
    // Such entries only change owner, their mode is left as it is; AT_EMPTY_PATH applies the
    // change to what the O_PATH descriptor names.
    if (!plain)
        return fchownat(fd.get(), "", ids.uid, ids.gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0;
    if (fchown(fd.get(), ids.uid, ids.gid) != 0)
        return false;
    // A program handed to the account must not run with anybody's rights.
    const mode_t kept = folder ? (info.st_mode & 07777) : (info.st_mode & 01777);
    const mode_t owner = folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if (fchmod(fd.get(), kept | owner) != 0)
        return false;
    // The folder's owner and rights are set before its entries are walked.
    return !folder || GrantChildren(fd.get(), ids, between, looked);
}

// Deletes depth first, because unlinkat with AT_REMOVEDIR removes only an empty folder. Anything
// but a folder, links included, is unlinked by name without being opened, so what a link points at
// stays.
bool DeleteEntry(int parent, const std::string& name, const std::function<void()>& between) {
    struct stat seen {};
    if (fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(seen.st_mode)) {
        struct stat info {};
        const Descriptor fd = OpenSeen(parent, name, seen, O_RDONLY | O_DIRECTORY, info);
        if (!fd)
            return false;
        // Entries of a folder its owner may not write cannot go.
        if ((info.st_mode & S_IWUSR) == 0 && fchmod(fd.get(), (info.st_mode & 07777) | S_IRWXU) != 0)
            return false;
        const auto names = EntryNames(fd.get());
        if (!names)
            return false;
        for (const std::string& child : *names) {
            if (between)
                between();
            if (!DeleteEntry(fd.get(), child, between))
                return false;
        }
    }
    // The flag follows the type seen at first; if another type now sits at name, unlinkat fails
    // and so does the walk.
    return unlinkat(parent, name.c_str(), S_ISDIR(seen.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

} // namespace

bool IsAdministrator() {
    // The effective user id is the one the kernel checks for chown and the like.
    return geteuid() == 0;
}

std::string CurrentAccount() {
    // When the lookup fails or finds no entry, the numeric id is returned instead: uid 1001
    // without an entry gives "1001".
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
    // An empty name is refused before any lookup; a lookup error and an unknown name both give
    // nullopt.
    if (name.empty() || getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::nullopt;
    return AccountIds{found->pw_uid, found->pw_gid};
}

int CreateAccount(const std::string& name, const std::string& comment) {
    // "--" ends the options, so a name that begins with a dash is taken as the account name, not
    // as an option.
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
                     const std::function<void()>& between, const std::function<void()>& looked) {
    // An unknown account fails before anything is touched.
    const std::optional<AccountIds> ids = FindAccount(account);
    return ids && AtParent(path, [&](int parent, const std::string& name) {
               return GrantEntry(parent, name, *ids, between, looked);
           });
}

bool DeleteTree(const std::filesystem::path& path, const std::function<void()>& between) {
    return AtParent(path, [&](int parent, const std::string& name) { return DeleteEntry(parent, name, between); });
}

std::optional<FileIdentity> GiveFolder(const std::filesystem::path& path, const std::string& account, mode_t mode,
                                       bool mayExist) {
    const std::optional<AccountIds> ids = FindAccount(account);
    std::optional<FileIdentity> given;
    if (!ids)
        return given;
    AtParent(path, [&](int parent, const std::string& name) {
        // The new folder starts at 0700, so nobody else can use it before owner and mode are set;
        // an existing one is accepted only with mayExist.
        if (mkdirat(parent, name.c_str(), 0700) != 0 && !(mayExist && errno == EEXIST))
            return false;
        // O_DIRECTORY and O_NOFOLLOW refuse a link or a non-folder at name; fchmod then sets the
        // mode exactly, whatever the umask.
        const Descriptor fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!fd || fchown(fd.get(), ids->uid, ids->gid) != 0 || fchmod(fd.get(), mode) != 0 ||
            fstat(fd.get(), &info) != 0)
            return false;
        // given stays nullopt when any step above fails, since AtParent's result is not looked at;
        // the identity is read after the change.
        given = FileIdentity{info.st_dev, info.st_ino};
        return true;
    });
    return given;
}

bool GiveFile(const std::filesystem::path& path, const std::string& account) {
    const std::optional<AccountIds> ids = FindAccount(account);
    return ids && AtParent(path, [&](int parent, const std::string& name) {
               // Without O_EXCL an existing file is opened as it is; O_NONBLOCK keeps a pipe at
               // name from blocking the open, and the checks below then refuse it.
               const Descriptor fd(::openat(parent, name.c_str(),
                                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
               struct stat info {};
               return fd && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                      fchown(fd.get(), ids->uid, ids->gid) == 0 &&
                      fchmod(fd.get(), (info.st_mode & 0777) | S_IRUSR | S_IWUSR) == 0;
           });
}

bool OnlyOwnerMayChange(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at path itself, so a link is seen as one and refused; the folders above path are
    // not checked.
    return lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
           (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace platform::service
