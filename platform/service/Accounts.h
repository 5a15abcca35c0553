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
// folder stays private. Symbolic links are changed themselves, never what
// they point at. between runs before each entry, so a window keeps painting
// through a large tree. Stops with false at the first entry that fails.
bool GrantTreeAccess(const std::filesystem::path& path, const std::string& account,
                     const std::function<void()>& between = {});

} // namespace platform::service
