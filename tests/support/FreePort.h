#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

// A port for a server a test has the program start on a port of its own
// choosing. It lies below the range the system hands out, so that no
// outgoing connection of the tests around it (the database's, the cloud's)
// can have taken it as its own end by the time the server binds it, as a
// port the system picked for a probe may be; and nothing holds it now.
inline std::uint16_t PortBelowTheSystemsRange() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    const int first = 10000;
    if (low <= first + 1000)
        low = 32768;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> port(first, low - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int candidate = port(pick);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(candidate));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return static_cast<std::uint16_t>(candidate);
    }
    return 0;
}
