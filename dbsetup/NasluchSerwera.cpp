#include "dbsetup/NasluchSerwera.h"

#include <QByteArray>
#include <QFile>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// An address as /proc/net/tcp and tcp6 print it: the bytes of each 32-bit
// word in the machine's own order, as hexadecimal.
std::string KernelHex(const void* bytes, std::size_t size) {
    std::string hex;
    char digits[9];
    for (std::size_t word = 0; word < size; word += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, static_cast<const char*>(bytes) + word, 4);
        std::snprintf(digits, sizeof digits, "%08X", value);
        hex += digits;
    }
    return hex;
}

// The inodes of the sockets listening at the address (or a wildcard of its
// family) and port, from one of the kernel's tables.
void ListeningInodes(const char* table, const std::string& address, const std::string& wildcard, int port,
                     std::set<unsigned long>& inodes) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line); // the heading
    char wantedPort[5];
    std::snprintf(wantedPort, sizeof wantedPort, "%04X", port);
    while (std::getline(file, line)) {
        char local[64] = {}, remote[64] = {};
        unsigned state = 0;
        unsigned long inode = 0;
        // sl local rem st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %*s %*s %lu", local, remote, &state, &inode) !=
            4)
            continue;
        constexpr unsigned Listen = 0x0A;
        const std::string endpoint = local;
        const std::size_t colon = endpoint.find(':');
        if (state != Listen || colon == std::string::npos || endpoint.substr(colon + 1) != wantedPort)
            continue;
        const std::string host = endpoint.substr(0, colon);
        if (host == address || host == wildcard)
            inodes.insert(inode);
    }
}

} // namespace

bool ServerListensOnAddress(const QString& address) {
    return address == QLatin1String("127.0.0.1") || address == QLatin1String("::1");
}

std::optional<QStringList> ResolveHost(const QString& host, QString* reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.toLatin1().constData(), nullptr, &hints, &found);
    if (error != 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(gai_strerror(error));
        return std::nullopt;
    }
    QStringList addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = a->ai_family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && inet_ntop(a->ai_family, bytes, text, sizeof text) &&
            !addresses.contains(QLatin1String(text)))
            addresses << QLatin1String(text);
    }
    freeaddrinfo(found);
    if (addresses.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("brak adresu");
        return std::nullopt;
    }
    return addresses;
}

std::optional<pid_t> PostmasterPid(const QString& dataFolder) {
    const int folder = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    const int file = ::openat(folder, "postmaster.pid", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    if (file < 0)
        return std::nullopt;
    char line[32] = {};
    const ssize_t read = ::read(file, line, sizeof line - 1);
    ::close(file);
    if (read <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(line, &end, 10);
    if (end == line || *end != '\n' || pid <= 1 || pid > 4194304)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

namespace {

// The start time of the process whose /proc folder is open: the 22nd field
// of its stat, counted after the name in parentheses, which may hold
// anything.
std::optional<unsigned long long> StartTime(int processFolder) {
    const int file = ::openat(processFolder, "stat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[1024] = {};
    const ssize_t read = ::read(file, text, sizeof text - 1);
    ::close(file);
    const char* name = read > 0 ? std::strrchr(text, ')') : nullptr;
    if (name == nullptr)
        return std::nullopt;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice num_threads
    // itrealvalue, then starttime.
    std::istringstream fields(name + 1);
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    unsigned long long started = 0;
    if (!(fields >> started))
        return std::nullopt;
    return started;
}

int OpenProcessFolder(pid_t process) {
    return ::open(("/proc/" + std::to_string(process)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::optional<ProcessIdentity> IdentityOf(pid_t process) {
    const int folder = process > 0 ? OpenProcessFolder(process) : -1;
    if (folder < 0)
        return std::nullopt;
    const std::optional<unsigned long long> started = StartTime(folder);
    ::close(folder);
    if (!started)
        return std::nullopt;
    return ProcessIdentity{process, *started};
}

bool ListensOnlyThere(const ProcessIdentity& process, const QString& address, int port) {
    std::set<unsigned long> listening;
    in_addr v4{};
    in6_addr v6{};
    const QByteArray text = address.toLatin1();
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
        const in_addr any{};
        ListeningInodes("/proc/net/tcp", KernelHex(&v4, sizeof v4), KernelHex(&any, sizeof any), port, listening);
        // An IPv6 socket takes IPv4 connections too when it is bound to the
        // wildcard (unless it is IPv6 alone) or to the address as IPv6
        // writes it (::ffff:127.0.0.1).
        in6_addr mapped{};
        mapped.s6_addr[10] = mapped.s6_addr[11] = 0xff;
        std::memcpy(&mapped.s6_addr[12], &v4, sizeof v4);
        const in6_addr any6{};
        ListeningInodes("/proc/net/tcp6", KernelHex(&mapped, sizeof mapped), KernelHex(&any6, sizeof any6), port,
                        listening);
    } else if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        const in6_addr any6{};
        ListeningInodes("/proc/net/tcp6", KernelHex(&v6, sizeof v6), KernelHex(&any6, sizeof any6), port, listening);
    } else {
        return false;
    }
    if (listening.empty())
        return false;
    // The process's folder, once open, is that process's alone: after it
    // ends nothing more is read through it, whoever gets its id.
    const int processFolder = OpenProcessFolder(process.pid);
    if (processFolder < 0)
        return false;
    const int descriptors = StartTime(processFolder) == process.started
                                ? ::openat(processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : -1;
    ::close(processFolder);
    DIR* folder = descriptors >= 0 ? ::fdopendir(descriptors) : nullptr;
    if (!folder) {
        if (descriptors >= 0)
            ::close(descriptors);
        return false;
    }
    std::set<unsigned long> held;
    while (const dirent* entry = ::readdir(folder)) {
        char target[64] = {};
        const ssize_t length = ::readlinkat(dirfd(folder), entry->d_name, target, sizeof target - 1);
        unsigned long inode = 0;
        if (length > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
            held.insert(inode);
    }
    ::closedir(folder);
    for (const unsigned long inode : listening)
        if (!held.contains(inode))
            return false;
    return true;
}
