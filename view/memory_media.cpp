/*
 * Serves a movie's bytes to libVLC through four callbacks: Open makes a Reader, Read and Seek move
 * its position, Close deletes it.
 */
#include "view/memory_media.h"

#include <algorithm>
#include <cstring>

#include <vlc/vlc.h>

namespace {

// libVLC may open the movie more than once while it probes; each opening
// reads from its own position.
struct Reader {
    const MemoryMovie* movie;
    size_t position = 0;
};

int Open(void* opaque, void** reader, uint64_t* size)
{
    const auto* movie = static_cast<const MemoryMovie*>(opaque);
    *reader = new Reader{movie};
    *size = movie->size;
    return 0;
}

ssize_t Read(void* opaque, unsigned char* buffer, size_t length)
{
    auto* reader = static_cast<Reader*>(opaque);
    // Seek keeps the position within the size, so the subtraction cannot wrap. With 1000 bytes and
    // position 900, a request for 4096 gets 100 and the next gets 0, libVLC's end of stream.
    const size_t count = std::min(length, reader->movie->size - reader->position);
    std::memcpy(buffer, reader->movie->data + reader->position, count);
    reader->position += count;
    return static_cast<ssize_t>(count);
}

int Seek(void* opaque, uint64_t offset)
{
    auto* reader = static_cast<Reader*>(opaque);
    if (offset > reader->movie->size) {
        return -1;
    }
    reader->position = static_cast<size_t>(offset);
    return 0;
}

void Close(void* opaque)
{
    delete static_cast<Reader*>(opaque);
}

} // namespace

libvlc_media_t* NewMemoryMedia(libvlc_instance_t* instance, const MemoryMovie& movie)
{
    // Open receives this very address, so the struct itself must stay in place, not only its
    // bytes.
    return libvlc_media_new_callbacks(instance, &Open, &Read, &Seek, &Close, const_cast<MemoryMovie*>(&movie));
}
