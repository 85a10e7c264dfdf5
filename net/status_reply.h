#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What a node says of itself when a show server asks (query 112, reply 113).
// The GUI thread publishes it; the listener answers from the latest copy.
struct PlayerStatus {
    int node = 0;               // 0 while unset
    std::string state = "idle"; // idle, loaded, playing, paused, stopped, ended
    std::string movie;          // path of the movie on screen, "" for none
    int64_t positionMs = -1;    // -1 when unknown
    int64_t lengthMs = -1;
    uint32_t showTime = 0;
    bool cueReady = false;      // a pre-rolled movie waits for its 110
    std::string cueMovie;
    bool cueFailed = false;     // the last movie loaded (104, 109, 111) cannot be played
    bool muted = false;
    int volume = -1;
    bool fullScreen = false;
    std::string server;         // the show server's address, "" until one answered
    std::string listening;      // address:port of the command listener
    uint64_t uptimeS = 0;
    uint64_t commands = 0;      // frames handled since the start
    uint64_t faults = 0;        // entries of the network fault log since the start
    uint64_t refused = 0;       // frames dropped because --accept-from does not take their sender
    uint64_t dropped = 0;       // commands dropped because too many waited already
    int64_t lastCommandAgoMs = -1;
    int64_t delayPendingMs = -1; // time left of a waiting delayed start (111), -1 when none
    bool loop = false;          // movies start again at their end (114)
    uint64_t loops = 0;         // how often the movie on air has started again
    bool follow = false;        // a follow-on cue (115) waits for the end of the movie on air
    // Since the GUI thread last published this status (it does so ten times
    // a second while it runs): a node whose GUI thread hangs still answers,
    // and this tells it. -1 before the first.
    int64_t statusAgeMs = -1;
    // The node's sound: the peak of the last second in dBFS (none while
    // nothing sounds), the device it goes to ("none" without one), and how
    // much later than the picture it is heard (--sound-delay).
    std::optional<double> soundLevelDb;
    std::string soundOutput = "none";
    int soundDelayMs = 0;
    bool soundTrack = false; // the movie on air has a soundtrack
    // The movie on air's timeline (118, --timeline): its start (UTC ms since
    // 1970; none off a timeline), when the current pass's first picture
    // reached the screen (UTC ms; none without a pass), and how far that
    // was from its place on the timeline (ms, late positive; none off one).
    std::optional<int64_t> timelineT0Ms;
    std::optional<int64_t> passStartedMs;
    std::optional<double> timelineErrorMs;
    std::optional<double> framePeriodMs; // the movie on air's, none when not known
    // The node's clock: synchronised or not as the kernel says (chrony keeps
    // it), the kernel's estimate of its error, and the time it showed when
    // the node replied (UTC ms since 1970), for a control room to compare.
    bool clockSynchronized = false;
    double clockErrorMs = 0;
    int64_t nowMs = 0;
};

// The 113 payload: one line of JSON, ASCII only (each byte of a path that is
// not printable ASCII as \u00XX), at most 5108 bytes. Paths too long for
// that are shortened, with "movie_truncated": true; the reply is never
// dropped.
std::string BuildStatusReply(const PlayerStatus& status);
