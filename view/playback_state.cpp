/*
 * Defines the player's shared request state, empty and idle at start.
 */
#include "view/playback_state.h"

std::string g_moviePath;
std::atomic<int> g_mediaLoaded{0};
std::atomic<int> g_playing{0};
std::atomic<int> g_playerBusy{0};
uint32_t g_showTime = 0;
