#include "util/resident_memory.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMiB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

size_t Mapped()
{
    return mallinfo2().hblkhd;
}

size_t Heap()
{
    return mallinfo2().arena;
}

// A block of bytes as libVLC's pools are: written through, then freed.
void* Written(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        std::memset(block, 0x5A, bytes);
    }
    return block;
}

// Both halves in one process, in this order: glibc's threshold moves with
// what is freed, so the default is seen first.
TEST(ResidentMemory, ALargeFreedBlockStaysWithTheProcess)
{
    if (kSanitizerAllocator) {
        GTEST_SKIP() << "a sanitizer's allocator keeps books of its own";
    }
    // By default a block of 24 MB is mapped on its own and given back when freed.
    size_t before = Mapped();
    void* block = Written(24 * kMiB);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(Mapped(), before + 24 * kMiB) << "the default changed: this test no longer shows the difference";
    std::free(block);

    KeepFreedMemoryResident();
    // Kept: a larger block than any freed before comes from the heap, and
    // the heap keeps it once freed.
    before = Mapped();
    block = Written(28 * kMiB);
    ASSERT_NE(block, nullptr);
    EXPECT_LT(Mapped(), before + 28 * kMiB) << "mapped on its own: it goes back to the system when freed";
    const size_t heapInUse = Heap();
    std::free(block);
    EXPECT_GE(Heap(), heapInUse) << "the heap was trimmed: the next movie finds fresh pages";
    EXPECT_GE(Heap(), 28 * kMiB);

    // A 4K picture (33 MB) still has a mapping of its own.
    before = Mapped();
    block = Written(40 * kMiB);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(Mapped(), before + 40 * kMiB);
    std::free(block);
}

} // namespace
