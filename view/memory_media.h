#pragma once
#include <cstddef>

struct libvlc_instance_t;
struct libvlc_media_t;

// A movie held in memory.
struct MemoryMovie {
    const unsigned char* data;
    size_t size;
};

// A libVLC media that reads the movie from memory; the movie must outlive
// the media. None when libVLC refuses.
libvlc_media_t* NewMemoryMedia(libvlc_instance_t* instance, const MemoryMovie& movie);
