#pragma once
#include <cstdint>

// Decimal numbers in text as the player reads them: in command payloads, the
// node address file and release names.

// A show time, delay or mute number: leading white space, an optional sign,
// decimal digits up to the first other character. No digits give 0, a value
// beyond 32 bits gives 4294967295, a minus sign negates modulo 2^32.
uint32_t ReadUnsignedNumber(const char* text);

// The sound flag: leading white space, an optional sign, decimal digits up
// to the first other character; no digits give 0. Values beyond 32 bits
// are held at the nearest 32-bit limit.
int32_t ReadSignedNumber(const char* text);
