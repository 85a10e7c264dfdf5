#pragma once

// Before the first movie, plays one black frame from memory into the view, so
// that libVLC loads its demultiplexers, decoder and video output and builds
// its window and display while nothing is asked of it; the first movie then
// reuses that output instead of waiting for it. The view is black before and
// after, and there is no sound. Does nothing once a movie was loaded, while an
// operation is under way, or without a player.
void PrimeVideoOutput();
