#pragma once
#include "view/memory_media.h"

// view/warm_up_clip.mp4, built in: a fifth of a second of black 64x64 H.264
// with silent AAC sound, the usual make-up of a show's movies.
extern const MemoryMovie kWarmUpClip;
