#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "util/report_gate.h"

// What the journal says of the sound output, from libVLC's log. A PC with no
// sound device at all is told once: "no sound device: playing without
// sound" (libVLC tries again for every stretch of sound, five error lines
// each time). A sound output that fails after one had opened (an HDMI sink
// switched off mid-show) is another matter: a line with libVLC's reason,
// at most once a minute. Safe from libVLC's threads.
class SoundOutputWatch {
public:
    static constexpr uint32_t kFailureReportIntervalMs = 60000;

    // A sound output opened.
    void Opened();
    // A sound output failed with libVLC's reason: the journal line to write
    // now, if any.
    std::optional<std::string> Failed(const char* reason, uint32_t nowMs);

private:
    std::mutex m_mutex;
    bool m_everOpened = false;
    bool m_noDeviceTold = false;
    ReportGate m_failureGate{kFailureReportIntervalMs};
};
