#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The sound lead-ins (DecodeSoundLeadIn) of the movies a node plays, each
// decoded once on a thread of its own: not on the GUI thread, which
// presents the pictures (reading a long film's index takes tens of
// milliseconds), and never waited for, not even at the end (a file on a
// share that stalls).
class SoundLeadIns {
public:
    // Frames of a lead-in: its last third is where libVLC's cold start has
    // become the movie's own (768 frames in), to check them against.
    static constexpr unsigned kFrames = 3072;

    // path's lead-in once decoded; empty while it is decoded (the first ask
    // starts that) and for a movie that has none.
    std::vector<int16_t> For(const std::string& path);

private:
    struct Decoding {
        std::atomic<bool> done{false};
        std::vector<int16_t> samples; // written once, before done
    };
    static constexpr size_t kMostKept = 16;
    std::map<std::string, std::shared_ptr<Decoding>> m_decoded;
};
