/*
 * Parses decimal text into 32-bit numbers: a shared reader collects sign and magnitude in 64 bits,
 * and two front ends turn them into an unsigned or a signed result. Null text reads as 0.
 */
#include "util/decimal_number.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads sign and digits; magnitude held at limit + 1 so overflow is seen.
struct SignedDigits {
    bool negative = false;
    uint64_t magnitude = 0;
};

SignedDigits ReadDigits(const char* text, uint64_t limit)
{
    SignedDigits result;
    if (text == nullptr) {
        return result;
    }
    while (IsSpace(*text)) {
        ++text;
    }
    if (*text == '+' || *text == '-') {
        result.negative = *text == '-';
        ++text;
    }
    for (; IsDigit(*text); ++text) {
        result.magnitude = result.magnitude * 10 + static_cast<uint64_t>(*text - '0');
        if (result.magnitude > limit) {
            // Once past the limit it stays at limit + 1, since ten times that is above the limit
            // again, so a long digit string cannot wrap the 64 bits.
            result.magnitude = limit + 1;
        }
    }
    return result;
}

} // namespace

uint32_t ReadUnsignedNumber(const char* text)
{
    const SignedDigits digits = ReadDigits(text, UINT32_MAX);
    if (digits.magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const auto value = static_cast<uint32_t>(digits.magnitude);
    // "-5" gives 4294967291.
    return digits.negative ? static_cast<uint32_t>(0u - value) : value;
}

int32_t ReadSignedNumber(const char* text)
{
    const SignedDigits digits = ReadDigits(text, static_cast<uint64_t>(INT32_MAX) + 1);
    if (digits.negative) {
        // -2147483648 has a magnitude that int32_t cannot hold before negation, so it takes the
        // INT32_MIN branch too.
        return digits.magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MIN
                                                                   : -static_cast<int32_t>(digits.magnitude);
    }
    return digits.magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(digits.magnitude);
}
