#pragma once
#include "view/playback_state.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;

// The player's one libVLC instance and media player, and the playback
// operations the menu, the remote commands and Player Controls call. All of
// it runs on the GUI thread. An operation whose guard fails does nothing at
// all: it reports nothing and is neither queued nor retried.
//
// The flags record what the program asked for, not what libVLC reports.

extern libvlc_instance_t* g_vlcInstance;    // none when libVLC failed to start
extern libvlc_media_player_t* g_mediaPlayer; // none when the instance or player failed
extern libvlc_media_t* g_currentMedia;       // made by the latest load; the one before is released

// Creates the instance with the program's five fixed arguments and, when that
// worked, the media player. Failure leaves them none, without a message.
void CreatePlaybackEngine();

// Releases the player and the instance (the view's end).
void ReleasePlaybackEngine();

// Makes the player draw into the given X11 window.
void BindPlayerToWindow(unsigned long xWindow);

// Needs only that no operation is under way; a path libVLC cannot use still
// counts as loaded. Loading does not stop the movie that plays.
void LoadMovie(const char* path);

// These run only once a movie was loaded and no operation is under way.
void PlayMovie();
void PauseMovie(); // toggles pause in libVLC
void StopMovie();
void SetMovieMute(int on);
int GetMovieVolume(); // 100 when the operation does not run
void SetMovieVolume(int volume);

// libVLC's full-screen switch, for the view's full-screen handler.
void SetPlayerFullScreen(int on);
