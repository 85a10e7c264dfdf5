#pragma once
#include <string>

// Why a path cannot be handed to the video engine as a movie, or "" when it
// can: only a regular file is. A FIFO would hold the engine's input thread
// until a writer came, a device such as /dev/zero would be read for ever, and
// a folder or a missing file cannot play anyway. stat() itself never blocks
// on these.
std::string MovieFileProblem(const std::string& path);
