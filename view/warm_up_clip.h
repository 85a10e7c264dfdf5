#pragma once
#include "view/memory_media.h"

// view/warm_up_clip.mp4, built in: 0.4 s of black 1920x1080 H.264 with
// silent AAC sound, the usual make-up of a show's movies. At a show's size,
// so that the pools of the first movie (with the memory kept, see
// util/resident_memory.h) find pages that are already there: the first
// 104 after start-up, 270 ms with a 64x64 clip, about 110 ms.
extern const MemoryMovie kWarmUpClip;
