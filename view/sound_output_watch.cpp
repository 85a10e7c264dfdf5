/*
 * A flag that the first opening sets for good decides which of two lines a failure gets, if any.
 */
#include "view/sound_output_watch.h"

void SoundOutputWatch::Opened()
{
    std::lock_guard lock(m_mutex);
    m_everOpened = true;
}

std::optional<std::string> SoundOutputWatch::Failed(const char* reason, uint32_t nowMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_everOpened) {
        if (m_noDeviceTold) {
            return std::nullopt;
        }
        m_noDeviceTold = true;
        return "no sound device: playing without sound";
    }
    // Failures before the first opening never reach this gate.
    if (!m_failureGate.Due(nowMs)) {
        return std::nullopt;
    }
    return std::string("sound output failed after it had worked: ") + (reason != nullptr ? reason : "?");
}
