#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The first frames of a movie's sound as they truly sound, in the form
// libVLC's callback output hands them (S16, 48 kHz, stereo, interleaved).
//
// libVLC 3 opens an MP4's AAC at the first frame its edit list keeps and
// leaves out the encoder's priming frame before it, so its decoder starts
// cold: each start's first 768 frames come out as 448 frames of silence and
// a wrong wave (a hole of about 9 ms at every join of a looping film, where
// the pass before runs into it sample for sample). From there on libVLC's
// samples are the movie's own, to the least bit. libavformat hands the
// decoder the priming frame and leaves its output out, so its first frames
// are the movie's: the sound queue puts them in place of libVLC's.
//
// Only where that holds: AAC at 48 kHz, one or two channels (libVLC plays
// mono on both). Anything else, a file that cannot be read, or a movie
// without sound: nothing.
std::vector<int16_t> DecodeSoundLeadIn(const std::string& path, unsigned frames);
