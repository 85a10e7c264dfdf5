#pragma once
#include <cstdint>
#include <string>

// This machine's node address in the show: 1..10, 0 while unset. The
// announcement carries it; nothing is announced while it is 0.
extern int32_t g_nodeAddress;

inline constexpr const char* kNodeAddressFileName = "AXO_NodeAddress.txt";
inline constexpr int32_t kFirstNodeAddress = 1;
inline constexpr int32_t kLastNodeAddress = 10;

inline constexpr bool IsNodeAddress(int64_t value)
{
    return value >= kFirstNodeAddress && value <= kLastNodeAddress;
}

// Reads AXO_NodeAddress.txt in the working directory into g_nodeAddress.
// The first line that holds anything but spaces decides (read in pieces of
// at most 98 characters); a missing file or a value outside 1..10 leaves 0.
void ReadNodeAddressFile();

// Writes the address as "%d\n", replacing the file. False when the file
// could not be written.
bool WriteNodeAddressFile(int32_t address);
