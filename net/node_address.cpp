/*
 * Keeps one number in a text file: reading puts it in g_nodeAddress, writing replaces the file and
 * leaves the global as it is. Only reading checks the range, so a number outside it can be written
 * but is read back as 0.
 */
#include "net/node_address.h"

#include <cstdio>
#include <cstring>

#include "util/decimal_number.h"

int32_t g_nodeAddress = 0;

namespace {

// One piece of a line: 98 characters and the terminating NUL.
constexpr int kPieceSize = 99;

} // namespace

void ReadNodeAddressFile()
{
    g_nodeAddress = 0;
    std::FILE* file = std::fopen(kNodeAddressFileName, "r");
    if (file == nullptr) {
        return;
    }
    char piece[kPieceSize];
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        const char* text = piece;
        while (*text == ' ') {
            ++text;
        }
        if (*text == '\0') {
            continue; // only spaces so far: the rest of the line decides
        }
        char line[kPieceSize];
        std::snprintf(line, sizeof line, "%s", text);
        if (char* feed = std::strchr(line, '\n')) {
            *feed = '\0';
        }
        const int32_t value = ReadSignedNumber(line);
        if (IsNodeAddress(value)) {
            g_nodeAddress = value;
        }
        break;
    }
    std::fclose(file);
}

bool WriteNodeAddressFile(int32_t address)
{
    std::FILE* file = std::fopen(kNodeAddressFileName, "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "%d\n", address) > 0;
    // fclose stands first so that the file is closed even when the print failed; buffered text may
    // be written out only here, so its result counts too.
    return std::fclose(file) == 0 && written;
}
