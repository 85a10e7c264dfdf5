#pragma once

// Memory the player has once used stays with it. libVLC allocates the
// pools of every movie it opens (a 1080p H.264 movie's pictures are some
// 30 MB) and frees them when it ends; given back to the system, they come
// back as fresh pages, a page fault every 4 KB, at the next opening: a
// loop's next pass, a cue, a load. Kept, the next movie of the same size
// takes them as they are. Below 32 MB a block comes from the heap and a
// freed heap is never trimmed; a 4K picture (33 MB) is still mapped on its
// own. Call it first thing in main, before any thread starts.
void KeepFreedMemoryResident();
