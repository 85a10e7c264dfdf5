#pragma once
#include <optional>
#include <string>
#include <vector>

// The machine's network adapters, read once per run: interfaces that are up
// and not loopback, in interface-index order, each with its first IPv4
// address as dotted text, or "0.0.0.0" when it has none.
extern std::optional<std::vector<std::string>> g_adapterList; // none when no list could be read

enum class AdapterEnumeration { Listed, NoAdapters, NotAvailable, Failed };

// How the adapters are found; tests put a fixed list in place. nullptr
// restores the system's (getifaddrs).
using AdapterEnumerator = AdapterEnumeration (*)(std::vector<std::string>& addresses);
void SetAdapterEnumerator(AdapterEnumerator enumerator);

// Shows one of the two adapter messages to the operator; installed by the
// player (a message box), none in tests.
extern void (*g_adapterMessage)(const char* text);

inline constexpr const char* kNoAdapterText = "No NIC Adapter Found";
inline constexpr const char* kAdaptersNotAvailableText = "NIC Adapter Processing NOT Available on this OS";

// Reads the list unless it was read (or its reading ended for good) before.
void ReadAdapterList();

// Forgets the list, as at a new start (tests).
void ResetAdapterList();

// Whether the listener has an adapter of its own: one of the first three
// listed has an IPv4 address. At boot the network may not be up yet.
bool AdapterWithAddressListed();

// Reads the list anew, without the messages (the network coming up after the
// start); true when it now has an adapter with an IPv4 address. GUI thread.
bool RereadAdapterList();

// The local address for the announcement: the first adapter's, or
// "127.0.0.1" when there is no list or the first has no IPv4 address.
std::string AnnounceLocalAddress();

// The local address for the command listener: the first of the first three
// adapters that has an IPv4 address; "0.0.0.0" when none has; empty (any)
// when there is no list.
std::string ListenerLocalAddress();

// The system's enumeration.
AdapterEnumeration EnumerateSystemAdapters(std::vector<std::string>& addresses);
