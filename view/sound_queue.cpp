#include "view/sound_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// How far libVLC's samples may be from a lead-in's and still be the same
// sound: both come from libavcodec, and float to S16 rounds alike within a
// step or two.
constexpr int kLeadInAgrees = 8;

// A start this late (its first frames dropped) is a start in the middle of
// the sound, and fades in; a join placed against the end of a pass may be a
// frame off by rounding, and must not.
constexpr size_t kLateWithoutFade = 48; // 1 ms

// One frame (both channels) at `gain`: a step of a fade.
void ScaleFrame(int16_t* frame, float gain)
{
    for (int channel = 0; channel < SoundQueue::kChannels; ++channel) {
        frame[channel] = static_cast<int16_t>(std::lround(frame[channel] * gain));
    }
}

} // namespace

void SoundQueue::Play(const int16_t* samples, unsigned frames, int64_t ptsUs)
{
    if (frames == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_drained) {
        ClearQueue(); // a new input after the end (a play of an ended movie): a new stream
    }
    // Counted in frames, not by the blocks' times: those of a held pre-roll
    // and of its resumed stream are a pause apart.
    if (FramesToUs(m_queuedFrames) > kMostQueuedUs) {
        m_dropped += frames;
        return;
    }
    m_blocks.push_back({ptsUs, std::vector<int16_t>(samples, samples + static_cast<size_t>(frames) * kChannels)});
    m_queuedFrames += frames;
    m_framesIn += frames;
    TakeLeadIn();
}

void SoundQueue::LeadIn(std::vector<int16_t> samples)
{
    std::lock_guard lock(m_mutex);
    m_leadIn = std::move(samples);
    m_leadIn.resize(m_leadIn.size() / kChannels * kChannels);
    TakeLeadIn();
}

uint64_t SoundQueue::LeadInsTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_leadInsTaken;
}

void SoundQueue::TakeLeadIn()
{
    const size_t leadInSamples = m_leadIn.size();
    if (leadInSamples == 0 || m_framesIn * kChannels < static_cast<int64_t>(leadInSamples)) {
        return;
    }
    const std::vector<int16_t> leadIn = std::move(m_leadIn);
    m_leadIn.clear();
    if (m_framesOut != 0 || m_started || m_queuedFrames != m_framesIn) {
        return; // some of the first frames went out, or were dropped: too late
    }
    // The queued samples from the stream's first, one by one.
    const auto eachQueued = [this, leadInSamples](const auto& visit) {
        size_t index = 0;
        for (Block& block : m_blocks) {
            for (int16_t& sample : block.samples) {
                if (index >= leadInSamples) {
                    return;
                }
                visit(index++, sample);
            }
        }
    };
    const size_t checkFrom = leadInSamples / 3 * 2 / kChannels * kChannels;
    int mostApart = 0;
    eachQueued([&](size_t index, int16_t& sample) {
        if (index >= checkFrom) {
            mostApart = std::max(mostApart, std::abs(static_cast<int>(sample) - leadIn[index]));
        }
    });
    if (mostApart > kLeadInAgrees) {
        return;
    }
    eachQueued([&](size_t index, int16_t& sample) { sample = leadIn[index]; });
    ++m_leadInsTaken;
}

void SoundQueue::Pause(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    // Held or released and not yet started: libVLC pauses and resumes a
    // pre-roll, which the hold and the release stand for.
    if (!m_paused && !m_held && !m_startAtUs) {
        FadeOutWhatFollows(); // what follows is not taken: the resume goes on from there
        m_paused = true;
        m_pausedAtUs = atUs;
    }
}

void SoundQueue::Resume(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    if (!m_paused || m_held || m_startAtUs) {
        return;
    }
    m_paused = false;
    const int64_t pause = std::max<int64_t>(0, atUs - m_pausedAtUs);
    m_pauses = {m_pauses.ended + 1, pause};
    // Written on sample for sample, the sound runs off its blocks' own
    // times (a join places a pass against the end of the one before; a
    // pre-roll's first blocks carry the times of before its pause): it goes
    // on where it left off, the pause later, and a chained stream stays
    // chained, so the pass keeps its place against the loop's grid and no
    // gap opens at its join.
    const int64_t lead = m_contiguous && !m_blocks.empty() ? m_nextWriteUs - DueUs(m_blocks.front()) : 0;
    for (Block& block : m_blocks) {
        block.ptsUs += pause + lead;
    }
    if (m_cutAtUs) {
        *m_cutAtUs += pause; // the join it gives way to moves with the pass
    }
    m_contiguous = false; // the next sample goes out at its moved time
    if (m_started) {
        m_fadeInFrames = 0; // it goes on in the middle of its sound
    }
}

void SoundQueue::Flush()
{
    std::lock_guard lock(m_mutex);
    if (!m_drained) {
        FadeOutWhatFollows();
        ClearQueue();
    }
}

void SoundQueue::Clear()
{
    std::lock_guard lock(m_mutex);
    FadeOutWhatFollows();
    ClearQueue();
    m_leadIn.clear(); // the new input's sound is another
}

void SoundQueue::FadeOutWhatFollows(bool pastTheCut)
{
    if (!m_started || !m_contiguous || m_paused || m_held) {
        return; // nothing sounds now that could stop with a click
    }
    int64_t frames = std::min<int64_t>(kFadeFrames, FramesLeft());
    if (m_cutAtUs && !pastTheCut) {
        frames = std::min<int64_t>(frames, std::max<int64_t>(0, UsToFrames(*m_cutAtUs - m_nextWriteUs)));
    }
    m_fadeOut.clear();
    for (const Block& block : m_blocks) {
        const size_t from = block.taken * kChannels;
        const size_t wanted = static_cast<size_t>(frames) * kChannels - m_fadeOut.size();
        const size_t count = std::min(wanted, block.samples.size() - from);
        m_fadeOut.insert(m_fadeOut.end(), block.samples.begin() + static_cast<long>(from),
                         block.samples.begin() + static_cast<long>(from + count));
        if (m_fadeOut.size() >= static_cast<size_t>(frames) * kChannels) {
            break;
        }
    }
    for (size_t frame = 0; frame < m_fadeOut.size() / kChannels; ++frame) {
        ScaleFrame(&m_fadeOut[frame * kChannels], 1.0f - static_cast<float>(frame + 1) / (kFadeFrames + 1));
    }
    m_fadeOutAtUs = m_nextWriteUs;
}

void SoundQueue::AddFadeOut(int64_t startUs, int16_t* out, unsigned frames)
{
    const int64_t total = static_cast<int64_t>(m_fadeOut.size() / kChannels);
    if (total == 0) {
        return;
    }
    const int64_t offset = UsToFrames(m_fadeOutAtUs - startUs);
    if (offset >= static_cast<int64_t>(frames)) {
        return; // it starts in a later period
    }
    const int64_t skip = std::max<int64_t>(0, -offset); // gone by before this period
    const int64_t from = std::max<int64_t>(0, offset);
    const int64_t count = std::clamp<int64_t>(total - skip, 0, static_cast<int64_t>(frames) - from);
    for (int64_t i = 0; i < count * kChannels; ++i) {
        int16_t& sample = out[from * kChannels + i];
        sample = static_cast<int16_t>(std::clamp<int32_t>(sample + m_fadeOut[static_cast<size_t>(skip * kChannels + i)],
                                                          -32768, 32767));
    }
    m_fadeOut.erase(m_fadeOut.begin(), m_fadeOut.begin() + static_cast<long>((skip + count) * kChannels));
    m_fadeOutAtUs = startUs + FramesToUs(from + count);
}

void SoundQueue::FadeIn(int16_t* samples, size_t frames)
{
    for (size_t frame = 0; frame < frames && m_fadeInFrames < kFadeFrames; ++frame, ++m_fadeInFrames) {
        ScaleFrame(samples + frame * kChannels, static_cast<float>(m_fadeInFrames + 1) / (kFadeFrames + 1));
    }
}

void SoundQueue::ClearQueue()
{
    // What comes next is a new stream: libVLC does not resume it (a pre-roll
    // paused, then stopped by a stop of the show, must not silence the next
    // movie on its deck). A hold is the engine's and outlasts it.
    m_paused = false;
    DropAll();
    m_started = false;
    m_contiguous = false;
    m_chained = false;
    m_joins = false;
    m_drained = false;
    m_startAtUs.reset();
    m_anchorUs.reset();
    m_cutAtUs.reset();
    m_passFrames.reset(); // a pass is counted from its stream's first frame
    m_framesOut = 0;
    m_framesIn = 0;
    m_fadeInFrames = kFadeFrames;
}

void SoundQueue::DropAll()
{
    m_blocks.clear();
    m_queuedFrames = 0;
}

void SoundQueue::Hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
    m_paused = false;
    m_contiguous = false;
    m_startAtUs.reset();
    m_anchorUs.reset();
}

void SoundQueue::ReleaseAt(int64_t atUs, std::optional<int64_t> pictureUs, bool join)
{
    std::lock_guard lock(m_mutex);
    if (!m_held && !m_startAtUs) {
        return; // not held, or its first sample went out: it runs on
    }
    m_held = false;
    m_paused = false;
    m_startAtUs = atUs;
    m_anchorUs = pictureUs;
    m_chained = true;
    m_joins = join;
    m_contiguous = false;
}

std::optional<int64_t> SoundQueue::PendingJoinUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_held || !m_joins || !m_startAtUs) {
        return std::nullopt;
    }
    return StartUs();
}

int64_t SoundQueue::StartUs() const
{
    if (m_anchorUs && !m_blocks.empty()) {
        const int64_t afterPicture = DueUs(m_blocks.front()) - *m_anchorUs;
        if (!m_joins || std::llabs(afterPicture) > kJoinWithPictureUs) {
            return *m_startAtUs + afterPicture;
        }
    }
    return *m_startAtUs;
}

void SoundQueue::CutAt(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    m_cutAtUs = atUs;
}

void SoundQueue::LastsFrames(std::optional<int64_t> frames)
{
    std::lock_guard lock(m_mutex);
    m_passFrames = frames;
}

int64_t SoundQueue::FramesLeft() const
{
    return m_passFrames ? std::clamp<int64_t>(*m_passFrames - m_framesOut, 0, m_queuedFrames) : m_queuedFrames;
}

bool SoundQueue::PassIsQueued() const
{
    return m_drained || (m_passFrames && m_framesOut + m_queuedFrames >= *m_passFrames);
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
    if (m_paused || m_held) {
        AddFadeOut(startUs, out, frames);
        return 0;
    }
    unsigned limit = frames; // a cut within the period ends it there
    if (m_cutAtUs) {
        limit = static_cast<unsigned>(std::clamp<int64_t>(UsToFrames(*m_cutAtUs - startUs), 0, frames));
    }
    unsigned at = 0; // frames of the period filled or left silent
    unsigned written = 0;
    while (at < limit && !m_blocks.empty()) {
        if (m_passFrames && m_framesOut >= *m_passFrames) {
            DropAll(); // the codec's padding after the pass's last frame
            break;
        }
        Block& block = m_blocks.front();
        const size_t left = block.samples.size() / kChannels - block.taken;
        if (!m_contiguous) {
            // Placed at its own time (or at the join's): silence before it,
            // its frames whose time has passed dropped.
            if (m_startAtUs && m_anchorUs) {
                m_startAtUs = StartUs(); // from here on by the count of frames
                m_anchorUs.reset();
            }
            const int64_t due = m_startAtUs.value_or(DueUs(block));
            const int64_t offset = UsToFrames(due - startUs);
            if (offset >= static_cast<int64_t>(limit)) {
                break; // due after this period (or after the cut)
            }
            if (offset < static_cast<int64_t>(at)) {
                const auto late = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(at) - offset,
                                                                         static_cast<int64_t>(left)));
                block.taken += late;
                m_queuedFrames -= static_cast<int64_t>(late);
                m_framesOut += static_cast<int64_t>(late);
                m_dropped += late;
                if (m_startAtUs) {
                    *m_startAtUs += FramesToUs(static_cast<int64_t>(late));
                }
                if (late > kLateWithoutFade) {
                    m_fadeInFrames = 0;
                }
                if (block.taken * kChannels >= block.samples.size()) {
                    m_blocks.pop_front();
                    continue;
                }
            } else {
                at = static_cast<unsigned>(offset);
            }
            m_startAtUs.reset();
            m_contiguous = true;
        }
        size_t count = std::min<size_t>(block.samples.size() / kChannels - block.taken, limit - at);
        if (m_passFrames) {
            count = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(0, *m_passFrames - m_framesOut)));
        }
        std::memcpy(out + static_cast<size_t>(at) * kChannels, block.samples.data() + block.taken * kChannels,
                    count * kChannels * sizeof(int16_t));
        FadeIn(out + static_cast<size_t>(at) * kChannels, count);
        at += static_cast<unsigned>(count);
        written += static_cast<unsigned>(count);
        block.taken += count;
        m_queuedFrames -= static_cast<int64_t>(count);
        m_framesOut += static_cast<int64_t>(count);
        m_started = true;
        m_nextWriteUs = startUs + FramesToUs(at);
        if (block.taken * kChannels >= block.samples.size()) {
            const int64_t endedAt = DueUs(block);
            m_blocks.pop_front();
            // The next block follows on when it starts where this one
            // ended; otherwise it goes out at its own time.
            m_contiguous = !m_blocks.empty() &&
                           (m_chained || std::llabs(m_blocks.front().ptsUs - endedAt) <= kFollowOnUs);
        }
    }
    if (m_cutAtUs && limit < frames) {
        // Given way to the deck that joins it. Cut before its own end (a
        // join timed by a pause the engine measured a little shorter than
        // libVLC's), what it would have played fades out under the next.
        if (at == limit && FramesLeft() > 1) { // a frame: rounding of a join placed at its end
            FadeOutWhatFollows(true);
        }
        DropAll();
    }
    if (m_blocks.empty() && !m_startAtUs) {
        // An underrun: what comes later goes out at its own time.
        m_contiguous = false;
        m_chained = false;
    }
    AddFadeOut(startUs, out, frames);
    return written;
}

std::optional<int64_t> SoundQueue::NextDueUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_blocks.empty() || m_held) {
        return std::nullopt;
    }
    return DueUs(m_blocks.front());
}

bool SoundQueue::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

bool SoundQueue::Held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool SoundQueue::Paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

std::optional<int64_t> SoundQueue::StreamStartUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_held) {
        return std::nullopt;
    }
    // Frames dropped as late count as gone out at their time.
    const int64_t outUs = FramesToUs(m_framesOut);
    if (m_started) {
        return m_contiguous ? std::optional<int64_t>(m_nextWriteUs - outUs) : std::nullopt;
    }
    if (m_blocks.empty()) {
        return std::nullopt;
    }
    return (m_startAtUs ? StartUs() : DueUs(m_blocks.front())) - outUs;
}

std::optional<int64_t> SoundQueue::EndUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_cutAtUs && m_started) {
        return m_cutAtUs;
    }
    if (!PassIsQueued()) {
        return std::nullopt;
    }
    const int64_t left = FramesLeft();
    if (m_blocks.empty() || left == 0) {
        return m_started ? std::optional<int64_t>(m_nextWriteUs) : std::nullopt;
    }
    if (!m_contiguous) {
        return m_passFrames ? DueUs(m_blocks.front()) + FramesToUs(left) : QueuedEndUs();
    }
    // Written on without a break: it ends when what is left has gone out.
    return m_nextWriteUs + FramesToUs(left);
}

void SoundQueue::StartAt(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    m_startAtUs = atUs;
    m_anchorUs.reset();
    m_contiguous = false;
}

bool SoundQueue::Ended() const
{
    std::lock_guard lock(m_mutex);
    return PassIsQueued() && FramesLeft() == 0;
}

int64_t SoundQueue::QueuedUs() const
{
    std::lock_guard lock(m_mutex);
    return FramesToUs(m_queuedFrames);
}

uint64_t SoundQueue::DroppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

SoundQueue::Pauses SoundQueue::PausesEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_pauses;
}
