#pragma once
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Whether a UDP socket of this network namespace is bound to the port, as
// /proc/net/udp lists them: how a test sees another process listen.
inline bool UdpPortBound(unsigned port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    std::ifstream table("/proc/net/udp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        fields >> slot >> local;
        if ((local + " ").find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}
