/*
 * Turns an announcement's payload into printable text, keeping one to five digits as they are and
 * escaping other text byte by byte.
 */
#include "tools/axoctl/node_text.h"

#include <cstdio>

NodeText ReadNodeText(const std::string& payload)
{
    const std::string text = !payload.empty() && payload[0] == '>' ? payload.substr(1) : payload;
    NodeText node;
    node.valid = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (node.valid) {
        node.shown = text;
        return node;
    }
    // Unsigned, so that byte 0xE9 prints as \xE9 and is not sign-extended.
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            node.shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            node.shown += escaped;
        }
    }
    return node;
}
