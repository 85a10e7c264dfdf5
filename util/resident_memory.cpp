#include "util/resident_memory.h"

#include <malloc.h>

namespace {

// glibc's largest threshold for mapping a block of its own (64-bit).
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;

} // namespace

void KeepFreedMemoryResident()
{
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, -1); // as large as it gets: never trimmed
}
