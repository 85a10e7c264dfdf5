// The node address file and the dialog's entry with arbitrary contents: the
// address read is always 0 (unset) or 1..10.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/node_address_entry.h"
#include "net/node_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is written into a folder of its own, removed when the run ends.
    static char folder[] = "/tmp/axo_fuzz_XXXXXX";
    static const bool inTemporaryFolder = [] {
        if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
            return false;
        }
        std::atexit([] {
            std::remove((std::string(folder) + "/" + kNodeAddressFileName).c_str());
            rmdir(folder);
        });
        return true;
    }();
    if (!inTemporaryFolder) {
        std::abort();
    }
    if (std::FILE* file = std::fopen(kNodeAddressFileName, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ReadNodeAddressFile();
    if (g_nodeAddress < 0 || g_nodeAddress > 10) {
        std::abort();
    }
    const NodeAddressEntry entry = ParseNodeAddressEntry(std::string(reinterpret_cast<const char*>(data), size));
    if (entry.verdict == NodeAddressEntry::Verdict::Ok && (entry.value < 1 || entry.value > 10)) {
        std::abort();
    }
    return 0;
}
