// The release-name rule on arbitrary directory entries: a name taken for a
// release must carry the prefix and a dot after a 2- to 4-character version.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/release_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string entry(reinterpret_cast<const char*>(data), size);
    const ReleaseName verdict = ClassifyReleaseName(entry.c_str());
    if (verdict == ReleaseName::NotARelease) {
        return 0;
    }
    std::string upper = entry.c_str();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const size_t prefix = upper.find("AXO_PLAYER_");
    const size_t dot = upper.find('.');
    if (prefix == std::string::npos || dot == std::string::npos || dot < prefix + 11 + 2 || dot > prefix + 11 + 4) {
        std::abort();
    }
    return 0;
}
