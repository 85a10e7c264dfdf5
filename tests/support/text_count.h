#pragma once
#include <cstddef>
#include <string>

// How often what occurs in text (overlapping occurrences counted).
inline size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}
