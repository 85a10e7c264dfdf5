/*
 * Tests a path with stat, which follows symbolic links, so a link to a regular file passes.
 */
#include "util/movie_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string MovieFileProblem(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    return {};
}
