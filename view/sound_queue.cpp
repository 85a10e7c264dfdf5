#include "view/sound_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int64_t FramesToUs(int64_t frames)
{
    return frames * 1'000'000 / SoundQueue::kRate;
}

int64_t UsToFrames(int64_t us)
{
    return static_cast<int64_t>(std::llround(static_cast<double>(us) * SoundQueue::kRate / 1e6));
}

} // namespace

void SoundQueue::Play(const int16_t* samples, unsigned frames, int64_t ptsUs)
{
    if (frames == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (!m_blocks.empty() && QueuedEndUs() - DueUs(m_blocks.front()) > kMostQueuedUs) {
        m_dropped += frames;
        return;
    }
    m_blocks.push_back({ptsUs, std::vector<int16_t>(samples, samples + static_cast<size_t>(frames) * kChannels)});
}

void SoundQueue::Pause(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    if (!m_paused) {
        m_paused = true;
        m_pausedAtUs = atUs;
    }
}

void SoundQueue::Resume(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    if (!m_paused) {
        return;
    }
    m_paused = false;
    const int64_t pause = std::max<int64_t>(0, atUs - m_pausedAtUs);
    for (Block& block : m_blocks) {
        block.ptsUs += pause;
    }
    m_contiguous = false; // the next sample goes out at its moved time
}

void SoundQueue::Flush()
{
    std::lock_guard lock(m_mutex);
    // What comes next is a new stream: libVLC does not resume it (a pre-roll
    // paused, then stopped by a stop of the show, must not silence the next
    // movie on its deck).
    m_paused = false;
    m_blocks.clear();
    m_started = false;
    m_contiguous = false;
    m_drained = false;
    m_startAtUs.reset();
}

void SoundQueue::Drain()
{
    std::lock_guard lock(m_mutex);
    m_drained = true;
}

int64_t SoundQueue::DueUs(const Block& block) const
{
    return block.ptsUs + FramesToUs(static_cast<int64_t>(block.taken));
}

int64_t SoundQueue::QueuedEndUs() const
{
    const Block& last = m_blocks.back();
    return last.ptsUs + FramesToUs(static_cast<int64_t>(last.samples.size() / kChannels));
}

unsigned SoundQueue::Pull(int64_t startUs, int16_t* out, unsigned frames)
{
    std::memset(out, 0, static_cast<size_t>(frames) * kChannels * sizeof(int16_t));
    std::lock_guard lock(m_mutex);
    if (m_paused) {
        return 0;
    }
    unsigned at = 0; // frames of the period filled or left silent
    unsigned written = 0;
    while (at < frames && !m_blocks.empty()) {
        Block& block = m_blocks.front();
        const size_t left = block.samples.size() / kChannels - block.taken;
        if (!m_contiguous) {
            // Placed at its own time (or at the join's): silence before it,
            // its frames whose time has passed dropped.
            const int64_t due = m_startAtUs.value_or(DueUs(block));
            const int64_t offset = UsToFrames(due - startUs);
            if (offset >= static_cast<int64_t>(frames)) {
                break; // due after this period
            }
            if (offset < static_cast<int64_t>(at)) {
                const auto late = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(at) - offset,
                                                                         static_cast<int64_t>(left)));
                block.taken += late;
                m_dropped += late;
                if (block.taken * kChannels >= block.samples.size()) {
                    m_blocks.pop_front();
                    continue;
                }
                if (m_startAtUs) {
                    *m_startAtUs += FramesToUs(static_cast<int64_t>(late));
                }
            } else {
                at = static_cast<unsigned>(offset);
            }
            m_startAtUs.reset();
            m_contiguous = true;
        }
        const size_t count = std::min<size_t>(block.samples.size() / kChannels - block.taken, frames - at);
        std::memcpy(out + static_cast<size_t>(at) * kChannels, block.samples.data() + block.taken * kChannels,
                    count * kChannels * sizeof(int16_t));
        at += static_cast<unsigned>(count);
        written += static_cast<unsigned>(count);
        block.taken += count;
        m_started = true;
        m_nextWriteUs = startUs + FramesToUs(at);
        if (block.taken * kChannels >= block.samples.size()) {
            const int64_t endedAt = DueUs(block);
            m_blocks.pop_front();
            // The next block follows on when it starts where this one
            // ended; otherwise it goes out at its own time.
            m_contiguous = !m_blocks.empty() && std::llabs(m_blocks.front().ptsUs - endedAt) <= kFollowOnUs;
        }
    }
    if (m_blocks.empty()) {
        m_contiguous = false; // an underrun: what comes later goes out at its own time
    }
    return written;
}

std::optional<int64_t> SoundQueue::NextDueUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_blocks.empty()) {
        return std::nullopt;
    }
    return DueUs(m_blocks.front());
}

bool SoundQueue::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::optional<int64_t> SoundQueue::EndUs() const
{
    std::lock_guard lock(m_mutex);
    if (!m_drained) {
        return std::nullopt;
    }
    if (m_blocks.empty()) {
        return m_started ? std::optional<int64_t>(m_nextWriteUs) : std::nullopt;
    }
    if (!m_contiguous) {
        return QueuedEndUs();
    }
    // Written on without a break: it ends when what is left has gone out.
    int64_t left = 0;
    for (const Block& block : m_blocks) {
        left += static_cast<int64_t>(block.samples.size() / kChannels - block.taken);
    }
    return m_nextWriteUs + FramesToUs(left);
}

void SoundQueue::StartAt(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    m_startAtUs = atUs;
    m_contiguous = false;
}

bool SoundQueue::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_drained && m_blocks.empty();
}

uint64_t SoundQueue::DroppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}
