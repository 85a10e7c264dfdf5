#pragma once

// While snapshot queries come, the GUI thread makes an image of what the
// view shows at most twice a second (net/snapshot_board.h); when none come,
// nothing is made.
void StartSnapshotPublisher();
