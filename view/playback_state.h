#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// What the program asked of the player, shared by the playback engine, the
// menu, the remote commands and Player Controls. All of it is the GUI
// thread's; the flags are atomic only so that tests and benchmarks on other
// threads read them safely.
extern std::string g_moviePath;        // path of the movie last chosen or received
extern std::atomic<int> g_mediaLoaded; // 1 from the first load on
extern std::atomic<int> g_playing;     // 1 after play, 0 after pause or stop
extern std::atomic<int> g_playerBusy;  // 1 only while an operation is inside libVLC
extern uint32_t g_showTime;            // show-time tag of the last 109; 0 after a 104
