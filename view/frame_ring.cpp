#include "view/frame_ring.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kAlignment = 64;

unsigned RoundUp(unsigned value, unsigned step)
{
    return (value + step - 1) / step * step;
}

// Never more than this many buffers, whatever libVLC asks: a 4K picture is
// 33 MB.
constexpr size_t kMostBuffers = FrameRing::kPicturesInFlight + 3;

std::atomic<uint64_t> g_nextSerial{1};

// A pixel's shape as a buffer keeps it: an unknown part is 1 (square pixels).
unsigned PixelShape(unsigned part)
{
    return part != 0 ? part : 1;
}

// A redisplay of a paused output is the same picture to the byte. The
// comparison stops at the first difference, which for two pictures of a
// movie comes early.
bool SamePicture(const VideoFrame* a, const VideoFrame* b)
{
    if (a == nullptr || b == nullptr || a->width != b->width || a->height != b->height || a->pitch != b->pitch) {
        return false;
    }
    const size_t row = static_cast<size_t>(a->width) * 4;
    for (unsigned y = 0; y < a->height; ++y) {
        if (std::memcmp(a->pixels + static_cast<size_t>(y) * a->pitch, b->pixels + static_cast<size_t>(y) * b->pitch,
                        row) != 0) {
            return false;
        }
    }
    return true;
}

bool IsLocked(const std::vector<VideoFrame*>& locked, const VideoFrame* frame)
{
    return std::find(locked.begin(), locked.end(), frame) != locked.end();
}

} // namespace

unsigned FramePitch(unsigned width)
{
    return RoundUp(std::max(width, 1u) * 4, kAlignment);
}

unsigned FrameLines(unsigned height)
{
    return RoundUp(std::max(height, 1u), 32);
}

VideoFrame::VideoFrame(unsigned w, unsigned h, unsigned sarN, unsigned sarD)
    : width(w), height(h), pitch(FramePitch(w)), lines(FrameLines(h)),
      sarNum(PixelShape(sarN)), sarDen(PixelShape(sarD)),
      storage(new uint8_t[static_cast<size_t>(pitch) * lines + kAlignment]())
{
    const auto address = reinterpret_cast<uintptr_t>(storage.get());
    pixels = storage.get() + (kAlignment - address % kAlignment) % kAlignment;
}

bool FrameRing::Configure(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen)
{
    std::lock_guard lock(m_mutex);
    m_width = width;
    m_height = height;
    m_sarNum = sarNum;
    m_sarDen = sarDen;
    try {
        // Room for every buffer libVLC could hold, so that the lists never
        // grow (and never throw) on libVLC's side.
        m_locked.reserve(kMostBuffers * 4);
        m_retired.reserve(kMostBuffers * 2);
        m_unused.reserve(kMostBuffers + 1);
        RetireBuffers(); // what is shown or waiting lives on in its own pointer
        std::erase_if(m_unused, [&](const auto& buffer) {
            return buffer->width != width || buffer->height != height || buffer->sarNum != PixelShape(sarNum) ||
                   buffer->sarDen != PixelShape(sarDen);
        });
        m_spare = NewBuffer();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FrameRing::RetireBuffers()
{
    const auto retire = [this](std::shared_ptr<VideoFrame>& buffer) {
        if (IsLocked(m_locked, buffer.get())) {
            m_retired.push_back(std::move(buffer));
        } else if (buffer.use_count() == 1 && m_unused.size() < m_unused.capacity()) {
            // Not shown, not waiting, not painted: free to be written again.
            m_unused.push_back(std::move(buffer));
        }
        buffer.reset();
    };
    for (auto& buffer : m_buffers) {
        retire(buffer);
    }
    m_buffers.clear();
    if (m_spare) {
        retire(m_spare);
    }
}

std::shared_ptr<VideoFrame> FrameRing::NewBuffer()
{
    if (!m_unused.empty()) {
        std::shared_ptr<VideoFrame> buffer = std::move(m_unused.back());
        m_unused.pop_back();
        return buffer;
    }
    return std::make_shared<VideoFrame>(m_width, m_height, m_sarNum, m_sarDen);
}

std::shared_ptr<VideoFrame> FrameRing::FreeBuffer()
{
    for (const auto& buffer : m_buffers) {
        const bool busy = buffer == m_shown || buffer == m_waiting || buffer == m_last ||
                          std::find(m_held.begin(), m_held.end(), buffer) != m_held.end() ||
                          IsLocked(m_locked, buffer.get());
        if (!busy) {
            return buffer;
        }
    }
    if (m_waiting && m_buffers.size() >= kMostBuffers) {
        // libVLC holds more than it said it would: overwrite the waiting
        // picture rather than the one on screen.
        std::shared_ptr<VideoFrame> buffer = std::move(m_waiting);
        m_waiting.reset();
        if (m_last == buffer) {
            m_last.reset(); // written anew: no longer the picture to compare with
        }
        return buffer;
    }
    try {
        m_buffers.push_back(NewBuffer());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m_buffers.back();
}

VideoFrame* FrameRing::Lock(std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<VideoFrame> buffer = FreeBuffer();
    if (!buffer) {
        ++m_dropped; // decoded into the spare, never shown
        buffer = m_spare;
    }
    // libVLC locks only between a format and its cleanup, when the spare
    // exists, and never holds more than a few buffers at once.
    if (m_locked.size() < m_locked.capacity()) {
        m_locked.push_back(buffer.get());
    }
    buffer->takenAt = now;
    return buffer.get();
}

void FrameRing::Unlock(VideoFrame* frame)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_locked.begin(), m_locked.end(), frame);
    if (found != m_locked.end()) {
        m_locked.erase(found); // one lock of it: the spare may be locked more than once
    }
    if (!IsLocked(m_locked, frame)) {
        std::erase_if(m_retired, [frame](const auto& buffer) { return buffer.get() == frame; });
    }
}

FrameRing::Sighting FrameRing::Look(VideoFrame* frame, std::chrono::steady_clock::time_point now, bool compare)
{
    std::lock_guard lock(m_mutex);
    ++m_displayed;
    const auto sincePrevious = now - m_previousAt;
    m_previousAt = now;
    const auto buffer = Known(frame);
    return {buffer != nullptr, compare && buffer != nullptr && SamePicture(m_last.get(), frame), sincePrevious};
}

bool FrameRing::Wait(VideoFrame* frame, std::chrono::steady_clock::time_point now, uint64_t generation, bool first)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<VideoFrame> buffer = Known(frame);
    if (!buffer) {
        return false;
    }
    m_last = buffer;
    buffer->serial = g_nextSerial++;
    buffer->displayedAt = now;
    if (first) {
        m_firstAt = now;
    }
    m_waiting = std::move(buffer);
    m_waitingGeneration = generation;
    if (m_wakePending) {
        return false;
    }
    m_wakePending = true;
    return true;
}

void FrameRing::Keep(VideoFrame* frame, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<VideoFrame> buffer = Known(frame);
    if (!buffer) {
        return;
    }
    m_last = buffer;
    if (m_held.size() < kMostHeld) {
        buffer->serial = g_nextSerial++;
        buffer->displayedAt = now;
        m_held.push_back(std::move(buffer));
    }
}

void FrameRing::DropKept()
{
    std::lock_guard lock(m_mutex);
    m_held.clear();
}

std::shared_ptr<VideoFrame> FrameRing::Known(const VideoFrame* frame) const
{
    const auto found = std::find_if(m_buffers.begin(), m_buffers.end(),
                                    [frame](const auto& buffer) { return buffer.get() == frame; });
    return found != m_buffers.end() ? *found : nullptr;
}

void FrameRing::Cleanup()
{
    std::lock_guard lock(m_mutex);
    RetireBuffers();
}

bool FrameRing::Present(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    m_wakePending = false;
    if (!m_waiting) {
        return false;
    }
    if (m_waitingGeneration != generation) {
        m_waiting.reset();
        return false;
    }
    m_shown = std::move(m_waiting);
    m_waiting.reset();
    return true;
}

SharedFrame FrameRing::Shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

size_t FrameRing::HeldCount() const
{
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

std::optional<std::chrono::steady_clock::duration> FrameRing::NextHeldAfterFirst() const
{
    std::lock_guard lock(m_mutex);
    if (m_held.empty()) {
        return std::nullopt;
    }
    return m_held.front()->displayedAt - m_firstAt;
}

bool FrameRing::PresentNextHeld()
{
    std::lock_guard lock(m_mutex);
    if (m_held.empty()) {
        return false;
    }
    m_shown = m_held.front();
    m_held.erase(m_held.begin());
    m_shown->serial = g_nextSerial++;
    m_shown->displayedAt = std::chrono::steady_clock::now();
    return true;
}

void FrameRing::Forget()
{
    std::lock_guard lock(m_mutex);
    m_shown.reset();
    m_waiting.reset();
    m_last.reset();
    m_held.clear();
}

uint64_t FrameRing::DisplayedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_displayed;
}

uint64_t FrameRing::DroppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}
