#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// One deck's sound on its way from libVLC to the node's one sound output:
// blocks of samples (S16, 48 kHz, stereo, as libVLC's callback output hands
// them) each with the time its first sample is due (microseconds of
// CLOCK_MONOTONIC, libVLC's clock). The output pulls period after period and
// each sample is written at its time: silence before the first, a late one
// dropped and counted, then contiguous, sample for sample.
//
// libVLC's side runs on its decoder thread under its output lock: it only
// copies under a short lock, never waits for the output.
class SoundQueue {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // libVLC hands samples up to about 2 s ahead; more than this is dropped.
    static constexpr int64_t kMostQueuedUs = 3'000'000;
    // A block this far from where the one before ended starts anew at its
    // own time (a seek, a gap in the stream); nearer, it follows on.
    static constexpr int64_t kFollowOnUs = 20'000;
    // A start's first sample goes out by its own time against the first
    // picture's: libVLC shows a start's first picture at once, some 10 ms
    // before its time, and the pass is timed by its pictures' times (the
    // loop's grid). Placed with that early picture, a first pass's sound
    // ended 10 ms before its join: a gap at every start's first join.
    // A join's (a loop's next pass, a follow-on) first sample this near its
    // picture goes with it: libVLC displays a pre-roll's first picture up
    // to a frame late, and a pass whose sound were placed a frame early
    // against it would end a frame early, a hole at the next join.
    static constexpr int64_t kJoinWithPictureUs = 50'000;
    // A sound that stops or starts in the middle (a stop, a pause and its
    // resume, a cut to another movie, a start whose first frames came too
    // late) fades over this many frames (5 ms), so it never clicks.
    static constexpr unsigned kFadeFrames = kRate / 200;

    // libVLC's side.
    void Play(const int16_t* samples, unsigned frames, int64_t ptsUs);
    // A sound that was being written fades out where it stops.
    void Pause(int64_t atUs);
    // What is queued moves on by the pause's length; sound written on
    // sample for sample goes on where it left off, fading in.
    void Resume(int64_t atUs);
    // Empties the queue (a sound being written fades out), and a pause
    // ends; libVLC 3's time argument is not valid: none is taken. After a
    // drain it is the input ending (libVLC flushes as it lets go of its
    // decoder): what is queued plays out.
    void Flush();
    void Drain(); // nothing more comes: the movie's sound ends after what is queued

    // The engine's side. Empties the queue whatever it holds: a stop, a new
    // input on the deck. A sound being written fades out.
    void Clear();
    // A deck that opens a next pass or a cue is held:
    // libVLC decodes its first sound before it pauses the pre-roll, and
    // often before its sound output has started, so it says no pause and
    // the times of those samples are not valid after the resume. Held,
    // nothing is written and nothing dropped; libVLC's pause and resume
    // are not heeded.
    void Hold();
    // The first picture, shown at pictureUs before the pre-roll paused,
    // goes on screen again at atUs: the first sample goes out where it
    // belongs against that picture (its time less pictureUs, after atUs),
    // and what follows sample for sample after it, whatever their times,
    // until the queue runs dry or is flushed (a pause keeps the chain). A
    // join (a loop's next pass, a follow-on cue) may still be placed by the mix against
    // the end of the other deck's sound. Again before the first sample
    // went out: the time moves; after: nothing.
    // Without a picture (a sound-only movie), the first sample goes out at atUs.
    void ReleaseAt(int64_t atUs, std::optional<int64_t> pictureUs, bool join);
    // Released as a join and not yet started: when its first sample goes out.
    std::optional<int64_t> PendingJoinUs() const;
    // Nothing due at or after atUs is written: the pass that ends gives way
    // to the one that joins it. Until the next flush.
    void CutAt(int64_t atUs);
    // The stream's first frames as they truly sound (see DecodeSoundLeadIn),
    // interleaved: they take the place of libVLC's first frames before any
    // of those goes out, once libVLC's own agree with them over the
    // lead-in's last third (a decoder that started cold is the movie's own
    // from there on). Where they do not agree, it is not the same sound:
    // nothing is replaced. A new input on the deck (Clear) forgets it.
    void LeadIn(std::vector<int16_t> samples);
    // Lead-ins put in place of libVLC's first frames since the queue was made.
    uint64_t LeadInsTaken() const;
    // A loop's pass: its sound is this many frames from the stream's first
    // (or none: all of it). What a codec decodes beyond is its padding (AAC
    // pads its last frame to 1024 samples): heard at a join, it is a hole.
    void LastsFrames(std::optional<int64_t> frames);

    // The output's side. Writes this deck's samples due in the period of
    // `frames` starting at startUs into out (interleaved, silence where it
    // has none); the frames of sound it wrote.
    unsigned Pull(int64_t startUs, int16_t* out, unsigned frames);
    // When the next sample not yet written is due; none when none is queued
    // or the queue is held.
    std::optional<int64_t> NextDueUs() const;
    // Whether a sample was written since the queue began or was flushed.
    bool Started() const;
    // Held (see Hold) and not yet released.
    bool Held() const;
    // Paused by libVLC and not yet resumed: where its sound ends is not known.
    bool Paused() const;
    // When the last sample ends (or ended) on the output, once libVLC said
    // nothing more comes or the pass's last frame is queued.
    std::optional<int64_t> EndUs() const;
    // The join: the next sample goes out at this time, whatever its own,
    // so that it follows the pass before sample for sample.
    void StartAt(int64_t atUs);
    // When the stream's first frame goes (or went) out: none while held,
    // or once the sound broke off and went on at a time of its own.
    std::optional<int64_t> StreamStartUs() const;
    // Drained (or the pass's length reached) and everything written.
    bool Ended() const;
    // What is queued and not yet written.
    int64_t QueuedUs() const;
    // Samples dropped because their time had passed, or the queue was full.
    uint64_t DroppedFrames() const;
    // libVLC's pauses of this sound, as libVLC times them: how many ended
    // since the queue was made, and how long the last one lasted.
    struct Pauses {
        uint64_t ended = 0;
        int64_t lastUs = 0;
    };
    Pauses PausesEnded() const;

private:
    struct Block {
        int64_t ptsUs;
        std::vector<int16_t> samples;
        size_t taken = 0; // frames already written
    };
    int64_t DueUs(const Block& block) const; // of its next frame; under m_mutex
    int64_t QueuedEndUs() const;            // under m_mutex
    void DropAll();                          // under m_mutex
    void ClearQueue();                       // under m_mutex
    int64_t StartUs() const;                 // when the first sample goes out once released; under m_mutex
    int64_t FramesLeft() const;              // queued and within the pass's length; under m_mutex
    bool PassIsQueued() const;               // its last frame is queued or written; under m_mutex
    void TakeLeadIn();                       // once enough of the stream is queued; under m_mutex
    // What would have gone out next, faded out, to be written where the
    // sound stops (see kFadeFrames); the queue keeps it (a resume goes on
    // from there). Up to a cut, or past it.
    void FadeOutWhatFollows(bool pastTheCut = false); // under m_mutex
    void AddFadeOut(int64_t startUs, int16_t* out, unsigned frames); // under m_mutex
    void FadeIn(int16_t* samples, size_t frames);                    // under m_mutex

    mutable std::mutex m_mutex;
    std::deque<Block> m_blocks;
    int64_t m_queuedFrames = 0;
    bool m_held = false;
    bool m_chained = false; // released: blocks follow on whatever their times
    bool m_joins = false;   // released as a join
    std::optional<int64_t> m_cutAtUs;
    std::optional<int64_t> m_anchorUs; // released: the pre-roll's picture time the first sample is placed against
    bool m_paused = false;
    int64_t m_pausedAtUs = 0;
    bool m_drained = false;
    bool m_started = false;    // a sample was written
    bool m_contiguous = false; // the next sample follows the last written one directly
    std::optional<int64_t> m_startAtUs;
    int64_t m_nextWriteUs = 0; // the output time just after the last sample written
    uint64_t m_dropped = 0;
    std::optional<int64_t> m_passFrames; // see LastsFrames
    int64_t m_framesOut = 0;             // of this stream, written or dropped as late
    int64_t m_framesIn = 0;              // of this stream, handed by libVLC
    std::vector<int16_t> m_leadIn;       // see LeadIn; empty once taken or refused
    std::vector<int16_t> m_fadeOut;      // faded out, due from m_fadeOutAtUs on
    int64_t m_fadeOutAtUs = 0;
    unsigned m_fadeInFrames = kFadeFrames; // of the fade in under way; kFadeFrames: none
    uint64_t m_leadInsTaken = 0;
    Pauses m_pauses;
};
