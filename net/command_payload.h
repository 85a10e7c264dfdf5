#pragma once
#include <cstdint>

// How the player reads the text payload of commands 104 to 111.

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

// A show time, delay or mute number: leading white space, an optional sign,
// decimal digits up to the first other character. No digits give 0, a value
// beyond 32 bits gives 4294967295, a minus sign negates modulo 2^32.
uint32_t ReadUnsignedNumber(const char* text);

// The sound flag: leading white space, an optional sign, decimal digits up
// to the first other character; no digits give 0. Values beyond 32 bits
// are held at the nearest 32-bit limit.
int32_t ReadSignedNumber(const char* text);
