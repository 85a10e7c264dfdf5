#pragma once
#include "view/playback_engine.h"

// Creates the instance with the program's five fixed arguments and, when
// that worked, the engine. Failure leaves them none, without a message.
void CreatePlaybackEngine();

// Releases the engine and the instance (the view's end).
void ReleasePlaybackEngine();

// The playback operations the menu, the remote commands and Player Controls
// call. An operation whose guard fails does nothing at all: it reports
// nothing and is neither queued nor retried. The flags record what the
// program asked for, not what libVLC reports.

// Needs only that no operation is under way; a path libVLC cannot use still
// counts as loaded. Loading does not stop the movie that plays.
void LoadMovie(const char* path);

// These run only once a movie was loaded and no operation is under way.
void PlayMovie();
void PauseMovie(); // toggles pause in libVLC
void StopMovie();
void SetMovieMute(int on);
void SetCueMute(int on); // the loaded movie's sound when it goes on air
int GetMovieVolume();    // 100 when the operation does not run
void SetMovieVolume(int volume);
// A follow-on cue (115): needs only that no operation is under way.
void LoadFollowMovie(const char* path);
// A movie on a timeline (118): its first picture belongs on screen at
// wall-clock t0Ms (UTC ms since 1970); needs only that no operation is
// under way.
void LoadMovieAt(const char* path, int64_t t0Ms);
// Loop on or off (114), for the movie on air and every one after it.
void SetMovieLoop(int on);
