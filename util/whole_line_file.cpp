#include "util/whole_line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenForAppending(const char* path)
{
    int fd = -1;
    do {
        fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool AppendWhole(int fd, const char* text, std::size_t length)
{
    if (fd < 0) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    struct stat before {};
    if (fstat(fd, &before) != 0) {
        return false;
    }
    ssize_t written = -1;
    do {
        written = write(fd, text, length);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(length)) {
        return true;
    }
    if (written > 0) {
        // Part of the entry went out: take it back. Should even that fail, the
        // next entry begins on a fresh line so the file stays readable.
        if (ftruncate(fd, before.st_size) != 0) {
            (void)!write(fd, "\n", 1);
        }
    }
    return false;
}

bool AppendWholeToFile(const char* path, const char* text, std::size_t length)
{
    const int fd = OpenForAppending(path);
    if (fd < 0) {
        return false;
    }
    const bool written = AppendWhole(fd, text, length);
    close(fd);
    return written;
}
