#pragma once
#include <cstdint>
#include <optional>

#include "net/show_command.h"

// The playback operations a remote command uses; the view passes the real
// engine, tests pass recorders.
struct PlaybackOperations {
    void (*loadMovie)(const char* path);
    void (*playMovie)();
    void (*stopMovie)();
    void (*setMovieMute)(int on);
    void (*setCueMute)(int on); // the sound a loaded cue goes on air with
    void (*setLoop)(int on);    // movies start again at their end
    void (*loadFollowMovie)(const char* path); // a cue that starts at the end of the movie on air
    void (*loadMovieAt)(const char* path, int64_t t0Ms); // a movie on a timeline that starts at wall-clock t0Ms
};

// Carries out one remote command on the GUI thread; 108 (which arrives as a
// full-screen request) does nothing here.
//
// 109, 111 and 115 load the movie as a cue (it opens off screen while what
// plays goes on) with the sound it is to play with; a 115's cue starts by
// itself when the movie on air ends.
//
// 118 puts the movie on a timeline (see PlaybackEngine::LoadAt) with the
// sound it is to play with; a start that is no number or more than a day
// ahead is refused, told in the journal.
//
// For 111 the movie is loaded and its sound set, and the delay in
// milliseconds is returned: the caller plays once it has passed, and holds
// back the commands that arrive meanwhile.
std::optional<uint32_t> ExecuteViewCommand(const ShowCommand& command, const PlaybackOperations& operations);
