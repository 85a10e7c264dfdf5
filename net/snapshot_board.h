#pragma once
#include <cstdint>
#include <memory>

#include "util/rgb_image.h"

// Where a snapshot query (116) finds the picture: the GUI thread makes an
// image of what the view shows, at most twice a second and only while
// snapshots are asked for, so a node nobody watches pays nothing. The
// listener answers from the latest image and never waits for the GUI thread.

inline constexpr int kSnapshotImageWidth = 320;          // the images made; replies are at most this wide
inline constexpr uint32_t kSnapshotImageIntervalMs = 500; // two images are at least this far apart
inline constexpr uint32_t kSnapshotAskedForMs = 3000;     // images are made this long after a query

struct SnapshotImage {
    uint64_t serial = 0;   // one more for each image made
    uint32_t madeAtMs = 0; // timeGetTime() when it was made
    RgbImage image;
};

// Listener thread: a query came.
void NoteSnapshotAsked(uint32_t nowMs);
// Listener thread: an image is wanted soon (none is fresh); the GUI thread is
// asked through g_requestSnapshotNow, if the image interval allows it.
void RequestSnapshotNow(uint32_t nowMs);

// GUI thread: whether images are wanted (a query within kSnapshotAskedForMs)
// and the interval since the last one has passed.
bool SnapshotDue(uint32_t nowMs);
void PublishSnapshot(RgbImage image, uint32_t nowMs);

// Any thread: the latest image, or none before the first.
std::shared_ptr<const SnapshotImage> LatestSnapshot();

// Set by the player: makes an image on the GUI thread soon (posts; never waits).
extern void (*g_requestSnapshotNow)();
