/*
 * Keeps one list of local IPv4 addresses for the whole process and picks from it the address to
 * announce from and the one to listen on. ReadAdapterList fills it at most once and may show a
 * message, while RereadAdapterList can replace it silently; both go through g_enumerator. The
 * picking functions look only at the stored list, so a read has to come first.
 */
#include "net/adapter_list.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>

std::optional<std::vector<std::string>> g_adapterList;
void (*g_adapterMessage)(const char* text) = nullptr;

namespace {

AdapterEnumerator g_enumerator = &EnumerateSystemAdapters;
bool g_readingEnded = false; // a list was read, or its reading ended for good

constexpr const char* kNoAddress = "0.0.0.0";

void ShowMessage(const char* text)
{
    if (g_adapterMessage != nullptr) {
        g_adapterMessage(text);
    }
}

} // namespace

AdapterEnumeration EnumerateSystemAdapters(std::vector<std::string>& addresses)
{
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        // Separates a system that lacks the call, which ends the reading for good, from a failure
        // that may pass and is tried again.
        return errno == ENOSYS || errno == EOPNOTSUPP ? AdapterEnumeration::NotAvailable : AdapterEnumeration::Failed;
    }
    struct Adapter {
        unsigned index;
        std::string name;
        std::string address;
    };
    std::vector<Adapter> adapters;
    for (const ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        // getifaddrs gives an entry per address, so an interface with IPv4 and IPv6 appears more
        // than once; the name joins them.
        auto known = std::find_if(adapters.begin(), adapters.end(),
                                  [&](const Adapter& a) { return a.name == entry->ifa_name; });
        if (known == adapters.end()) {
            adapters.push_back({if_nametoindex(entry->ifa_name), entry->ifa_name, kNoAddress});
            // push_back may move the elements, so the iterator is taken anew.
            known = adapters.end() - 1;
        }
        // Only the first IPv4 address is kept, since the placeholder is gone after it. An
        // interface may also have no address at all.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET && known->address == kNoAddress) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            known->address = text;
        }
    }
    // Names and addresses were copied into strings, so the system's list can go.
    freeifaddrs(all);
    std::stable_sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
    addresses.clear();
    for (const auto& adapter : adapters) {
        addresses.push_back(adapter.address);
    }
    // An interface without IPv4 still counts as listed, with the placeholder as its address.
    return addresses.empty() ? AdapterEnumeration::NoAdapters : AdapterEnumeration::Listed;
}

void SetAdapterEnumerator(AdapterEnumerator enumerator)
{
    g_enumerator = enumerator != nullptr ? enumerator : &EnumerateSystemAdapters;
}

void ReadAdapterList()
{
    if (g_readingEnded) {
        return;
    }
    std::vector<std::string> addresses;
    switch (g_enumerator(addresses)) {
    case AdapterEnumeration::Listed:
        g_adapterList = std::move(addresses);
        g_readingEnded = true;
        break;
    case AdapterEnumeration::NoAdapters:
        g_readingEnded = true;
        ShowMessage(kNoAdapterText);
        break;
    case AdapterEnumeration::NotAvailable:
        g_readingEnded = true;
        ShowMessage(kAdaptersNotAvailableText);
        break;
    case AdapterEnumeration::Failed:
        break; // a later attempt may read it
    }
}

void ResetAdapterList()
{
    g_adapterList.reset();
    g_readingEnded = false;
}

bool AdapterWithAddressListed()
{
    const std::string address = ListenerLocalAddress();
    return !address.empty() && address != kNoAddress;
}

bool RereadAdapterList()
{
    std::vector<std::string> addresses;
    // Any other result leaves the earlier list in place, and the answer below then comes from that
    // one.
    if (g_enumerator(addresses) == AdapterEnumeration::Listed) {
        g_adapterList = std::move(addresses);
        g_readingEnded = true;
    }
    return AdapterWithAddressListed();
}

std::string AnnounceLocalAddress()
{
    if (!g_adapterList || g_adapterList->empty() || g_adapterList->front() == kNoAddress) {
        return "127.0.0.1";
    }
    return g_adapterList->front();
}

std::string ListenerLocalAddress()
{
    if (!g_adapterList) {
        return {};
    }
    const size_t looked = std::min<size_t>(3, g_adapterList->size());
    for (size_t i = 0; i < looked; ++i) {
        in_addr address{};
        if (inet_pton(AF_INET, (*g_adapterList)[i].c_str(), &address) == 1 && address.s_addr != 0) {
            return (*g_adapterList)[i];
        }
    }
    return kNoAddress;
}
