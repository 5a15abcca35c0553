#pragma once
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/service/Accounts.h"

class TFormMain;

// Finds out from the machine's services whether a current or an older
// installation of the database server is there.
bool DetectInstalledDatabase(TFormMain& form);
// Installs the server unless the current one is there: its account and
// rights, the data folder, the service, the prepared configuration, and the
// start. False after a failure it has shown in a message box.
bool InstallDatabaseServer(TFormMain& form);

// The next children get the password in their environment, and only they.
void SetPgPassword(TFormMain& form, const QString& password);
// A PostgreSQL program: from the installation's "bin" folder when it is
// there (and, as root, when nobody but root can change it), else from the
// system's PostgreSQL 15.
QString PostgresTool(const TFormMain& form, const QString& name);
QString InstallPath(const TFormMain& form, const QString& relative = {});
// The folder of the server's socket and lock file, in the installation
// but the account's.
QString ServerSocketFolder(const TFormMain& form);

// Runs a child with its output in the log; true when it ended with 0. As
// the server's account when asked (and this program is root). It gets no
// password in its environment: initdb reads its one from a file.
bool RunPiped(TFormMain& form, const QString& program, const QStringList& arguments, bool asAccount);

// Moves every plain file of a folder into another, each ending with exactly
// the content it had; then the source folder goes. True when the source
// is not there; false when it holds no file or a file fails. Neither
// folder is reached through a symbolic link, the source must be one that
// only root (or the user who runs this) can write, and when made is given
// the destination must be that folder.
bool MoveDirectoryFiles(const QString& source, const QString& destination,
                        const std::optional<platform::service::FileIdentity>& made = std::nullopt);
// Deletes a folder and what it holds; symbolic links go as links, what
// they point at stays. Stops at the first entry that cannot go.
bool DeleteTree(const QString& path);
