#pragma once
#include <cstddef>

// Log files that hold whole lines only, whatever the disk does. Each entry
// goes out in one write(); an entry the disk takes only in part (it filled
// up mid-entry) is cut off again, so the file ends where it ended before.
// A failed entry is simply dropped: the next one is tried afresh, so logging
// resumes by itself once there is room again or the folder is writable.

// Opens (creating) the file for appending; -1 when it cannot be opened.
int OpenForAppending(const char* path);

// Appends the entry to a descriptor from OpenForAppending; false when it was
// dropped.
bool AppendWhole(int fd, const char* text, std::size_t length);

// Opens, appends, closes.
bool AppendWholeToFile(const char* path, const char* text, std::size_t length);
