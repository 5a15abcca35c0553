#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// Where the installed server can be reached over TCP, and whether what
// listens there is that server. psql sends a password in clear to whatever
// asks for one, and any local user may listen on a free address and port:
// no password goes over TCP until the listening socket is seen held by the
// postmaster the run started. That holds against users without rights,
// not against the server's own account, which may stop its server and
// listen there itself.

// The addresses the installed server listens on: the loopback's, as its
// default listen_addresses ("localhost") and the shipped pg_hba.conf have it.
bool ServerListensOnAddress(const QString& address);

// The numeric addresses a host resolves to, in the resolver's order;
// nullopt with the resolver's reason when it resolves to none.
std::optional<QStringList> ResolveHost(const QString& host, QString* reason = nullptr);

// The postmaster's process id from the first line of the data folder's
// postmaster.pid, read without following a symbolic link; nullopt when it
// is not there or names no process id.
std::optional<pid_t> PostmasterPid(const QString& dataFolder);

// One process, told from any later one given the same id by the time it
// started (in clock ticks since the machine's boot).
struct ProcessIdentity {
    pid_t pid = 0;
    unsigned long long started = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

// The process with that id now; nullopt when there is none.
std::optional<ProcessIdentity> IdentityOf(pid_t process);

// Whether every socket listening for TCP at the address and port (the
// address itself or a wildcard) is held open by the process, and at least
// one does: the process's descriptors are matched with the kernel's table
// of listening sockets by inode. False when the process has ended, though
// another has its id now.
bool ListensOnlyThere(const ProcessIdentity& process, const QString& address, int port);
