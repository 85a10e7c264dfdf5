#pragma once

// Ten times a second, the GUI thread publishes what a status query reports
// (net/status_board.h): what is on screen and where it stands, the cue, the
// sound, full screen, the node and the show server.
void StartStatusPublisher();

// Publishes at once: for the start-up's steps, which hold the GUI thread
// (the announcement waits 2 to 3 seconds for its answer).
void PublishStatusNow();
