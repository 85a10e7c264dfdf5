/*
 * Splits a command's text in place at its first two commas: "5,1,a,b.mp4" gives "5", "1" and
 * "a,b.mp4".
 */
#include "net/command_payload.h"

#include <cstring>

namespace {

char* CutAtComma(char* text)
{
    char* comma = std::strchr(text, ',');
    if (comma == nullptr) {
        return nullptr;
    }
    *comma = '\0';
    return comma + 1;
}

} // namespace

PayloadFields SplitPayload(char* text)
{
    PayloadFields fields;
    if (text == nullptr) {
        return fields;
    }
    // The fields point into text itself, so they are valid only as long as it is.
    fields.first = text;
    char* second = CutAtComma(text);
    if (second == nullptr) {
        return fields;
    }
    fields.second = second;
    char* path = CutAtComma(second);
    if (path != nullptr) {
        fields.path = path;
    }
    return fields;
}
