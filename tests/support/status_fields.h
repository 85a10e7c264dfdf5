#pragma once
#include <optional>
#include <regex>
#include <string>

// A counter of a status reply (one line of JSON), -1 when it is not there.
inline long StatusCounter(const std::string& status, const std::string& field)
{
    std::smatch match;
    return std::regex_search(status, match, std::regex("\"" + field + "\":(\\d+)")) ? std::stol(match[1]) : -1;
}

// A number of a status reply (signed, with decimals); none when it is not
// there or null.
inline std::optional<double> StatusNumber(const std::string& status, const std::string& field)
{
    std::smatch match;
    if (!std::regex_search(status, match, std::regex("\"" + field + "\":(-?\\d+(\\.\\d+)?)"))) {
        return std::nullopt;
    }
    return std::stod(match[1]);
}
