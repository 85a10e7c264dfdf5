#pragma once
#include <cstdint>
#include <optional>

// The playback operations a remote command uses; the view passes the real
// engine, tests pass recorders.
struct PlaybackOperations {
    void (*loadMovie)(const char* path);
    void (*playMovie)();
    void (*stopMovie)();
    void (*setMovieMute)(int on);
    void (*setCueMute)(int on); // the sound a loaded cue goes on air with
};

// Carries out one remote command (104..111) on the GUI thread; other codes,
// and 108 (which arrives as a full-screen request), do nothing. payload is
// the command's own text, split in place; nullptr for 106 and 107.
//
// 109 and 111 load the movie as a cue (it opens off screen while what plays
// goes on) with the sound it is to play with.
//
// For 111 the movie is loaded and its sound set, and the delay in
// milliseconds is returned: the caller plays once it has passed, and holds
// back the commands that arrive meanwhile.
std::optional<uint32_t> ExecuteViewCommand(uint16_t command, char* payload, const PlaybackOperations& operations);
