#pragma once
#include <cstdint>

// A heap text buffer whose storage carries the guard letters Q and Z right
// behind its capacity. Releasing it tests the guard; an overrun goes to the
// fatal-exit report and the damaged storage is deliberately kept.
struct GuardedBuffer {
    static constexpr int32_t kGrowable = 0;
    static constexpr int32_t kFixed = -1;

    uint32_t capacity = 0;    // text bytes offered, the NUL included; 0 = no storage
    int32_t kind = kGrowable; // kGrowable enlarges on assignment, kFixed cuts the text
    uint32_t reserved = 0;    // cleared at creation and by every assignment
    char* data = nullptr;

    GuardedBuffer() = default;
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer(); // releases with the guard test, like Release

    // A fixed buffer of capacity n: n + 2 zero bytes with Q and Z at n and n + 1.
    // When the heap has nothing to give, the buffer is left empty (capacity 0).
    static GuardedBuffer Fixed(uint32_t n) { return GuardedBuffer(n); }

private:
    explicit GuardedBuffer(uint32_t fixedCapacity);
};

inline constexpr char kGuardFirst = 'Q';
inline constexpr char kGuardSecond = 'Z';

// Copies text (nullptr = none) into the buffer: a fixed buffer cuts it to
// capacity - 1 characters, a growable one grows to hold it.
GuardedBuffer& Assign(GuardedBuffer& buffer, const char* text);

// Removes leading blanks and tabs, turns the other tabs into blanks and
// removes trailing blanks.
void Trim(GuardedBuffer& buffer);

// Frees the storage if the guard is intact, else reports the capacity through
// ReportExitError and keeps the storage. The record is left empty either way.
void Release(GuardedBuffer& buffer);

// A guarded block is the storage of a fixed buffer without the record.
// Returns nullptr when the heap has nothing to give.
char* NewGuardedBlock(uint32_t n);

// The guard test and free of a block made by NewGuardedBlock(n); a damaged
// block is reported with code n and not freed.
void ReleaseGuardedBlock(char* block, uint32_t n);

// The guard counts as intact while either of its two bytes is unchanged.
bool GuardIntact(const char* storage, uint32_t capacity);
