#pragma once
#include <cstdint>

// How the player reads the text payload of commands 104 to 111. The
// numbers in it are read by util/decimal_number.h.

// Fields of a payload split in place at its commas: the first comma ends
// the first field, the next ends the second, and the path is everything
// after that (commas included). Missing commas leave later fields empty.
struct PayloadFields {
    const char* first = "";
    const char* second = "";
    const char* path = "";
};

// Splits text in place, writing a NUL over each comma that ends a field.
PayloadFields SplitPayload(char* text);
