// The endpoint's receive path fed arbitrary sequences of datagrams, checked
// against a plain model of the reassembly rules: the same frames must come
// out, in the same order, and only valid ones. AddressSanitizer watches
// every access to the fixed buffers.
//
// Input: datagrams, each a 16-bit little-endian length and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/datagram_endpoint.h"

namespace {

struct Frame {
    uint16_t command;
    std::string payload;
    bool operator==(const Frame&) const = default;
};

uint16_t Field(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

bool Marker(const std::vector<uint8_t>& b, size_t at, const char* m)
{
    return b[at] == m[0] && b[at + 1] == m[1] && b[at + 2] == m[2];
}

// The reassembly rules written out once more, as simply as they read.
class Model {
public:
    void Receive(const uint8_t* data, size_t n, std::vector<Frame>& out)
    {
        // A datagram that is a whole frame by itself is never the rest of an
        // unfinished one: what waited goes. (Time stands still here, so the
        // endpoint's 500 ms limit never strikes.)
        if (!m_raw.empty() && IsWholeFrame(std::vector<uint8_t>(data, data + n))) {
            m_raw.clear();
        }
        if (m_raw.size() + n > 51200) {
            n = m_raw.size() < 51198 ? 51198 - m_raw.size() : 0;
        }
        m_raw.insert(m_raw.end(), data, data + n);
        while (m_raw.size() >= 6) {
            if (!Marker(m_raw, 0, "QZS")) {
                size_t at = 1;
                while (at + 3 <= m_raw.size() && !Marker(m_raw, at, "QZS")) {
                    ++at;
                }
                if (at + 3 > m_raw.size()) {
                    m_raw.clear();
                    return;
                }
                m_raw.erase(m_raw.begin(), m_raw.begin() + static_cast<long>(at));
                continue;
            }
            const size_t a = Field(m_raw, 3);
            if (a < 12 || a > 5120) {
                Drop();
                continue;
            }
            if (a > m_raw.size()) {
                return;
            }
            const size_t k = Field(m_raw, 5);
            const size_t m = Field(m_raw, 7);
            if (!Marker(m_raw, a - 3, "QZE") || m > a - 12 || k >= 168) {
                Drop();
                continue;
            }
            out.push_back({static_cast<uint16_t>(k), std::string(m_raw.begin() + 9, m_raw.begin() + 9 + static_cast<long>(m))});
            m_raw.erase(m_raw.begin(), m_raw.begin() + static_cast<long>(a));
        }
    }

private:
    static bool IsWholeFrame(const std::vector<uint8_t>& d)
    {
        if (d.size() < 12 || !Marker(d, 0, "QZS")) {
            return false;
        }
        const size_t a = Field(d, 3);
        return a >= 12 && a <= 5120 && a <= d.size() && Marker(d, a - 3, "QZE") && Field(d, 7) <= a - 12 &&
               Field(d, 5) < 168;
    }
    void Drop() { m_raw.erase(m_raw.begin(), m_raw.begin() + 3); }
    std::vector<uint8_t> m_raw;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* endpoint = new DatagramSocketAllRcvAllXmit();
    endpoint->rawLength = 0; // each input starts from an empty stream
    endpoint->clock = [] { return 0u; };
    std::vector<Frame> delivered;
    endpoint->frameCallback = [&delivered] {
        delivered.push_back({endpoint->rxCommand, std::string(reinterpret_cast<const char*>(endpoint->rxPayload),
                                                              endpoint->rxLength)});
    };
    Model model;
    std::vector<Frame> expected;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        length = std::min(length, size - at);
        endpoint->OnDataIn(data + at, length, "10.77.0.2", 4000);
        model.Receive(data + at, length, expected);
        if (endpoint->rawLength < 0 || endpoint->rawLength >= 5120) {
            std::abort(); // what is left over is at most one unfinished frame
        }
        at += length;
    }
    if (delivered != expected) {
        std::abort();
    }
    return 0;
}
