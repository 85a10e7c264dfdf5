#pragma once
// The player and the clip a benchmark is given, as absolute paths: the
// programs it starts run in folders of their own.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

struct PlayerAndClip {
    std::string player;
    std::string clip;
};

// argv[1] and argv[2]; none (the reason printed) when fewer than `needed`
// arguments were given or either file is not there.
inline std::optional<PlayerAndClip> ReadPlayerAndClip(int argc, char** argv, int needed, const char* usage)
{
    if (argc < needed) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return std::nullopt;
    }
    char player[PATH_MAX];
    char clip[PATH_MAX];
    if (realpath(argv[1], player) == nullptr || realpath(argv[2], clip) == nullptr) {
        std::fprintf(stderr, "no player or clip there\n");
        return std::nullopt;
    }
    return PlayerAndClip{player, clip};
}
