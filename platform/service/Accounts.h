#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace platform::service {

// The local accounts a service runs under, and their rights on its files.
// Creating accounts and handing files over takes root; without it a
// service runs as the user who set it up.

bool IsAdministrator();
// The account this program runs as.
std::string CurrentAccount();

struct AccountIds {
    uid_t uid;
    gid_t gid;
};
std::optional<AccountIds> FindAccount(const std::string& name);

// A system account without a password (nobody logs in with it), a home
// folder or a login shell. 0 when made, else useradd's exit code (9: the
// name is taken), or -1 when useradd could not run.
int CreateAccount(const std::string& name, const std::string& comment);
// 0 when removed, else userdel's exit code, or -1.
int RemoveAccount(const std::string& name);

// Hands the folder and everything in it to the account: each entry becomes
// the account's, and its owner may read and write it (folders also enter).
// The rights of the group and of others are left as they are, so a data
// folder stays private. The walk goes by descriptors and never through a
// symbolic link: a link is changed itself, and a folder that is swapped for
// a link while the walk runs is not followed. A file with a second name
// elsewhere is refused unless the account owns it already, since that name
// may be one of root's. between runs before each entry under the folder,
// so a window keeps painting through a large tree; looked runs after an
// entry that is neither a plain file nor a folder (a link, a pipe, a
// socket) was looked at and before it is changed, where whoever may write
// its folder could put another file in its place. Stops with false at the
// first entry that fails.
bool GrantTreeAccess(const std::filesystem::path& path, const std::string& account,
                     const std::function<void()>& between = {}, const std::function<void()>& looked = {});

// Deletes a folder and what it holds, or a single file, walking by
// descriptors: symbolic links go as links, and what they point at stays,
// even when a folder is swapped for a link during the walk. between runs
// before each entry under the folder. Stops with false at the first entry
// that cannot go.
bool DeleteTree(const std::filesystem::path& path, const std::function<void()>& between = {});

// Which file or folder a path named when it was looked at: one put in its
// place later differs.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// A folder of the account's own at path, with exactly the mode given; made
// when missing, and when mayExist an existing folder is handed over (only
// the folder, not what it holds). Never through a symbolic link. nullopt
// when it cannot be had.
std::optional<FileIdentity> GiveFolder(const std::filesystem::path& path, const std::string& account, mode_t mode,
                                       bool mayExist);
// A plain file at path for the account to write (a log): made empty (0600)
// when missing. A link, anything but a plain file, or a file with a second
// name elsewhere is refused.
bool GiveFile(const std::filesystem::path& path, const std::string& account);

// True when path is no symbolic link and nobody but root, or the user this
// program runs as, can change it: it belongs to one of them, and its group
// and others may not write it.
bool OnlyOwnerMayChange(const std::filesystem::path& path);

} // namespace platform::service
