/*
 * Maps each path to a result it shares with a detached thread, which may outlive this object.
 */
#include "view/sound_lead_ins.h"

#include <thread>

#include "view/sound_lead_in.h"

std::vector<int16_t> SoundLeadIns::For(const std::string& path)
{
    auto found = m_decoded.find(path);
    if (found == m_decoded.end()) {
        if (m_decoded.size() >= kMostKept) {
            // Unfinished decodings stay, so the map can exceed 16; a dropped path is decoded
            // afresh when next asked for.
            std::erase_if(m_decoded, [](const auto& entry) { return entry.second->done.load(); });
        }
        auto decoding = std::make_shared<Decoding>();
        std::thread([decoding, path] {
            decoding->samples = DecodeSoundLeadIn(path, kFrames);
            decoding->done.store(true);
        }).detach();
        found = m_decoded.emplace(path, std::move(decoding)).first;
    }
    return found->second->done.load() ? found->second->samples : std::vector<int16_t>{};
}
