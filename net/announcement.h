#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The show server's IPv4 address in network byte order, taken from the
// sender of its answer; 0 until one arrives. Written on the GUI thread; the
// command listener reads it to take frames from the server (--accept-from).
extern std::atomic<uint32_t> g_serverIp;

// Broadcasts this node's address (102, ">N") from port 4359 to port 4357
// and listens for the server's answers for more than 2 and at most 3
// seconds of the clock, across midnight too. Does nothing while the node
// address is unset.
void AnnounceNode();

// g_announcePort's frame callback: the sender of a 103 becomes the server.
void OnServerHello();

// g_serverIp as dotted text ("10.0.0.2"), empty while unknown.
std::string ServerIpText();
