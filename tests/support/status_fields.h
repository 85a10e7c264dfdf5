#pragma once
#include <regex>
#include <string>

// A counter of a status reply (one line of JSON), -1 when it is not there.
inline long StatusCounter(const std::string& status, const std::string& field)
{
    std::smatch match;
    return std::regex_search(status, match, std::regex("\"" + field + "\":(\\d+)")) ? std::stol(match[1]) : -1;
}
