/*
 * Checks which local addresses are chosen from the adapter list, with a scripted enumerator in
 * place of the system's. File-level variables carry the script in (addresses and result) and the
 * evidence out (number of enumerations and messages to the operator). The last test calls the
 * system's enumeration directly and so depends on the adapters of its namespace.
 */
#include "net/adapter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SetUp leaves this as the last test set it, so a test that depends on the addresses assigns it
// before ReadAdapterList.
std::vector<std::string> g_fixedAdapters;
AdapterEnumeration g_fixedResult = AdapterEnumeration::Listed;
int g_enumerations = 0;
std::vector<std::string> g_messages;

AdapterEnumeration FixedAdapters(std::vector<std::string>& addresses)
{
    ++g_enumerations;
    addresses = g_fixedAdapters;
    return g_fixedResult;
}

class AdapterList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAdapterList();
        SetAdapterEnumerator(&FixedAdapters);
        g_adapterMessage = [](const char* text) { g_messages.push_back(text); };
        g_messages.clear();
        g_enumerations = 0;
        g_fixedResult = AdapterEnumeration::Listed;
    }
    void TearDown() override
    {
        SetAdapterEnumerator(nullptr);
        g_adapterMessage = nullptr;
        ResetAdapterList();
    }
};

TEST_F(AdapterList, LocalAddressRules)
{
    const struct {
        const char* name;
        std::vector<std::string> adapters;
        const char* announce;
        const char* listener;
    } cases[] = {
        {"one adapter", {"10.0.0.5"}, "10.0.0.5", "10.0.0.5"},
        {"first has no IPv4", {"0.0.0.0", "10.0.0.6"}, "127.0.0.1", "10.0.0.6"},
        {"first of several decides the announcement", {"10.0.0.5", "192.168.1.2"}, "10.0.0.5", "10.0.0.5"},
        {"third is the last looked at", {"0.0.0.0", "0.0.0.0", "10.0.0.7"}, "127.0.0.1", "10.0.0.7"},
        {"a fourth is not looked at", {"0.0.0.0", "0.0.0.0", "0.0.0.0", "10.0.0.8"}, "127.0.0.1", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        // GoogleTest ran SetUp once for the whole test. Without this further call the list read
        // for the first case would be kept for the others.
        SetUp();
        g_fixedAdapters = c.adapters;
        ReadAdapterList();
        EXPECT_EQ(AnnounceLocalAddress(), c.announce) << c.name;
        EXPECT_EQ(ListenerLocalAddress(), c.listener) << c.name;
    }
}

TEST_F(AdapterList, NoListGivesLoopbackAndAnyAddress)
{
    EXPECT_EQ(AnnounceLocalAddress(), "127.0.0.1");
    EXPECT_EQ(ListenerLocalAddress(), "");
}

TEST_F(AdapterList, ReadOncePerRun)
{
    g_fixedAdapters = {"10.0.0.5"};
    ReadAdapterList();
    // A different address makes a second enumeration show in the result as well as in the count.
    g_fixedAdapters = {"10.9.9.9"};
    ReadAdapterList();
    EXPECT_EQ(g_enumerations, 1);
    EXPECT_EQ(AnnounceLocalAddress(), "10.0.0.5");
}

TEST_F(AdapterList, FailuresTellTheOperatorOnceOrTryAgain)
{
    const struct {
        AdapterEnumeration result;
        std::vector<std::string> messages;
        // 1 where the outcome is remembered, which also keeps the message from being repeated; 2
        // where the second read tries again, silently.
        int enumerationsAfterTwoReads;
    } cases[] = {
        {AdapterEnumeration::NoAdapters, {"No NIC Adapter Found"}, 1},
        {AdapterEnumeration::NotAvailable, {"NIC Adapter Processing NOT Available on this OS"}, 1},
        {AdapterEnumeration::Failed, {}, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        g_fixedResult = c.result;
        ReadAdapterList();
        ReadAdapterList();
        EXPECT_EQ(g_messages, c.messages);
        EXPECT_EQ(g_enumerations, c.enumerationsAfterTwoReads);
        EXPECT_FALSE(g_adapterList.has_value());
    }
}

TEST_F(AdapterList, SystemEnumerationListsUpNonLoopbackInIndexOrder)
{
    // The test's namespace: loopback, then axo0 (10.77.0.1) and axo1 (10.77.0.2).
    std::vector<std::string> addresses;
    EXPECT_EQ(EnumerateSystemAdapters(addresses), AdapterEnumeration::Listed);
    EXPECT_EQ(addresses, (std::vector<std::string>{"10.77.0.1", "10.77.0.2"}));
}

} // namespace
