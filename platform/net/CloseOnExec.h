#pragma once
#include <fcntl.h>

namespace platform::net {

// Asio opens and accepts sockets without the close-on-exec mark, so every
// program this one starts would hold the servers' listeners and
// connections: a stopped server's port would stay taken, and a connection
// closed here would stay open for its peer, for as long as that child
// lives. Each is marked as soon as Asio hands it over (a child started in
// between still gets none of it from ChildProcess, which marks whatever the
// child inherits). A descriptor below 0 (no socket) is left alone.
inline void setCloseOnExec(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

}  // namespace platform::net
