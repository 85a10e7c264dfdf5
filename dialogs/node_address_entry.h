#pragma once
#include <cstdint>
#include <string>

// The node address dialog's entry and its texts. Plain C++, so the core's
// tests and fuzz targets reach it without a display.

// What the operator typed into the node address box.
struct NodeAddressEntry {
    enum class Verdict { Ok, NotANumber, OutOfRange } verdict = Verdict::NotANumber;
    uint32_t value = 0;
};
NodeAddressEntry ParseNodeAddressEntry(const std::string& text);

inline constexpr const char* kEnterPositiveIntegerText = "Enter a positive integer.";
inline constexpr const char* kEnterNodeRangeText = "Enter an integer between 1 and 10.";
inline constexpr const char* kNodeAddressPromptText = "Select Unique Node Address\nBetween 1 and 10";
