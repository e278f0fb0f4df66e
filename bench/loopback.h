// Loopback sockets for the benchmarks that talk between processes: a UDP socket bound to
// 127.0.0.1 on a port of the system's choice, and a network namespace of the process's own.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

// Bound to 127.0.0.1; `bound` gets its address. A receive waits at most 2 s.
inline int LoopbackSocket(sockaddr_in* bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *bound = address;
    timeval wait = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// A network namespace of our own where we may (as root), with only its loopback up; else the
// sockets below still bind and send to 127.0.0.1 only.
inline void OwnNetNamespace() {
    static const bool done = [] {
        if (unshare(CLONE_NEWNET) != 0) return false;
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo = {};
        std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
        if (ioctl(fd, SIOCGIFFLAGS, &lo) == 0) {
            lo.ifr_flags = short(lo.ifr_flags | IFF_UP);
            ioctl(fd, SIOCSIFFLAGS, &lo);
        }
        close(fd);
        return true;
    }();
    (void)done;
}
