#pragma once
#include <string>

// The node number in an announcement's payload (">3"), as axoctl shows and
// keeps it. The payload comes from the network: only digits are taken as
// they are; anything else is shown escaped (\xHH for every byte that is not
// printable ASCII, and for the backslash), so a crafted announcement cannot
// write control sequences to the terminal or a line break into the list of
// announced nodes.
struct NodeText {
    std::string shown; // what the terminal gets
    bool valid = false; // one or more digits and nothing else
};
NodeText ReadNodeText(const std::string& payload);
