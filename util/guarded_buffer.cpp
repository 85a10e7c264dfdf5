/*
 * Manages heap text buffers with two guard bytes behind the capacity, which are tested on release.
 * A capacity counts the characters and the NUL but not the guard, and the guard is found from it,
 * so allocation and release must be given the same number. Fixed buffers cut a text to fit;
 * growable ones get a larger block when it does not fit.
 */
#include "util/guarded_buffer.h"

#include <cstdlib>
#include <cstring>

#include "util/exit_error_report.h"

namespace {

void WriteGuard(char* storage, uint32_t capacity)
{
    storage[capacity] = kGuardFirst;
    storage[capacity + 1] = kGuardSecond;
}

// Copies at most capacity - 1 characters and NUL-fills the rest of the
// capacity, so the text is always terminated and the guard never written.
void CopyInto(char* storage, uint32_t capacity, const char* text)
{
    // Needs a capacity of at least 1, as 0 - 1 would wrap; Assign tests for that before both
    // calls.
    const size_t length = strnlen(text, capacity - 1);
    std::memcpy(storage, text, length);
    std::memset(storage + length, 0, capacity - length);
}

} // namespace

GuardedBuffer::~GuardedBuffer()
{
    Release(*this);
}

GuardedBuffer::GuardedBuffer(uint32_t fixedCapacity)
    : kind(kFixed), data(NewGuardedBlock(fixedCapacity))
{
    // A failed allocation leaves capacity 0, which makes Assign return without writing.
    capacity = data != nullptr ? fixedCapacity : 0;
}

GuardedBuffer& Assign(GuardedBuffer& buffer, const char* text)
{
    buffer.reserved = 0;

    if (buffer.kind != GuardedBuffer::kGrowable) {
        if (buffer.capacity == 0 || buffer.data == nullptr) {
            return buffer;
        }
        if (text == nullptr) {
            buffer.data[0] = '\0';
        } else {
            CopyInto(buffer.data, buffer.capacity, text);
        }
        return buffer;
    }

    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Storage that is large enough is kept, so a shorter text never shrinks a growable buffer.
    if (buffer.capacity != 0 && buffer.data != nullptr && length + 1 <= buffer.capacity) {
        if (text == nullptr) {
            buffer.data[0] = '\0';
        } else {
            CopyInto(buffer.data, buffer.capacity, text);
        }
        return buffer;
    }

    // Grow: the old storage goes without a guard test, as it is replaced whole.
    std::free(buffer.data);
    buffer.data = nullptr;
    buffer.capacity = 0;
    if (length + 1 > UINT32_MAX - 2) {
        return buffer; // a text of 4 GiB cannot be held; leave the buffer empty
    }
    // Room for the text, its NUL and the two guard bytes: "abc" gets 6 bytes, capacity 4 and the
    // guard at offsets 4 and 5.
    auto* storage = static_cast<char*>(std::calloc(length + 3, 1));
    if (storage == nullptr) {
        return buffer;
    }
    buffer.capacity = static_cast<uint32_t>(length + 1);
    buffer.data = storage;
    if (text != nullptr) {
        std::memcpy(storage, text, length);
    }
    WriteGuard(storage, buffer.capacity);
    return buffer;
}

void Trim(GuardedBuffer& buffer)
{
    if (buffer.data == nullptr || buffer.capacity == 0 || buffer.data[0] == '\0') {
        return;
    }
    char* text = buffer.data;
    size_t length = strnlen(text, buffer.capacity);

    size_t lead = 0;
    while (lead < length && (text[lead] == ' ' || text[lead] == '\t')) {
        ++lead;
    }
    std::memmove(text, text + lead, length - lead);
    length -= lead;
    text[length] = '\0';

    // Tabs become spaces first, inside the text too, so the loop below also strips trailing tabs:
    // "\ta\tb\t" ends as "a b".
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\t') {
            text[i] = ' ';
        }
    }
    while (length > 0 && text[length - 1] == ' ') {
        text[--length] = '\0';
    }
}

bool GuardIntact(const char* storage, uint32_t capacity)
{
    return storage[capacity] == kGuardFirst || storage[capacity + 1] == kGuardSecond;
}

void Release(GuardedBuffer& buffer)
{
    if (buffer.capacity != 0) {
        if (buffer.data != nullptr) {
            ReleaseGuardedBlock(buffer.data, buffer.capacity);
        }
    } else {
        std::free(buffer.data);
    }
    // Cleared in every case, so a second Release, such as the destructor's after an explicit one,
    // finds only null.
    buffer.data = nullptr;
    buffer.capacity = 0;
}

char* NewGuardedBlock(uint32_t n)
{
    if (n > UINT32_MAX - 2) {
        return nullptr;
    }
    auto* storage = static_cast<char*>(std::calloc(static_cast<size_t>(n) + 2, 1));
    if (storage != nullptr) {
        WriteGuard(storage, n);
    }
    return storage;
}

void ReleaseGuardedBlock(char* block, uint32_t n)
{
    if (block == nullptr) {
        return;
    }
    if (GuardIntact(block, n)) {
        std::free(block);
    } else {
        // The damaged storage stays allocated: whatever overran it may still
        // hold a pointer into it.
        ReportExitError(static_cast<int>(n));
    }
}
