/*
 * Checks which senders a filter lets through, first by default and then after reading a list of
 * addresses, prefixes and keywords. Parsing replaces the filter's rule only on success, and the
 * server's address is passed in with the question, so it may become known later than the list.
 */
#include "net/sender_filter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The result is in network byte order, the form the filter is asked with.
uint32_t Ip(const char* text)
{
    return inet_addr(text);
}

TEST(SenderFilter, TakesAnyoneUntilToldOtherwise)
{
    const SenderFilter filter;
    EXPECT_TRUE(filter.TakesAny());
    EXPECT_TRUE(filter.Accepts(Ip("192.168.1.1"), 0));
    // While anyone is taken the text is not examined; with a list of addresses, text that is no
    // address is refused.
    EXPECT_TRUE(filter.AcceptsText("not an address", 0));
}

TEST(SenderFilter, Table)
{
    const uint32_t server = Ip("10.0.0.2");
    const struct {
        const char* list;
        const char* sender;
        uint32_t server;
        bool taken;
    } cases[] = {
        {"any", "203.0.113.9", 0, true},
        {"server", "10.0.0.2", server, true},
        {"server", "10.0.0.3", server, false},
        {"server", "10.0.0.2", 0, false},            // no server known yet: none
        {"server", "0.0.0.0", 0, false},
        {"10.0.0.5", "10.0.0.5", 0, true},
        {"10.0.0.5", "10.0.0.6", 0, false},
        {"10.0.0.5,10.0.1.0/24", "10.0.1.200", 0, true},
        {"10.0.0.5,10.0.1.0/24", "10.0.2.1", 0, false},
        {"10.0.1.77/24", "10.0.1.3", 0, true},       // host bits of a prefix are ignored
        {"10.0.0.0/8", "10.255.255.255", 0, true},
        {"10.0.0.0/8", "11.0.0.1", 0, false},
        {"0.0.0.0/0", "198.51.100.1", 0, true},
        {"192.168.4.4/32", "192.168.4.4", 0, true},
        {"192.168.4.4/32", "192.168.4.5", 0, false},
        {"server, 10.0.9.9", "10.0.9.9", server, true}, // spaces around entries
        {"server,10.0.9.9", "10.0.0.2", server, true},
        {"10.0.0.5", "10.0.0.5junk", 0, false},     // a sender that is not an address
        {"10.0.0.5", "", 0, false},
    };
    for (const auto& c : cases) {
        SenderFilter filter;
        std::string error;
        ASSERT_TRUE(filter.Parse(c.list, error)) << c.list << ": " << error;
        EXPECT_EQ(filter.AcceptsText(c.sender, c.server), c.taken) << c.list << " / " << c.sender;
    }
}

TEST(SenderFilter, RefusesBadListsAndKeepsWhatItHad)
{
    for (const char* bad : {"", " ", "everyone", "10.0.0", "10.0.0.256", "10.0.0.1/", "10.0.0.1/33",
                            "10.0.0.1/-1", "10.0.0.1/8x", "10.0.0.1,,server", "10.0.0.1,", ",any", "0x0a000001",
                            "10.0.0.1/24/8", "::1", "server;rm"}) {
        SenderFilter filter;
        std::string error;
        ASSERT_TRUE(filter.Parse("10.0.0.9", error));
        EXPECT_FALSE(filter.Parse(bad, error)) << '"' << bad << '"';
        EXPECT_NE(error.find("--accept-from"), std::string::npos) << bad;
        EXPECT_TRUE(filter.Accepts(Ip("10.0.0.9"), 0)) << bad;
        EXPECT_FALSE(filter.Accepts(Ip("10.0.0.8"), 0)) << bad;
    }
}

} // namespace
