#pragma once
// The palette clips of the loop benchmarks (scripts/bench makes them with
// ffmpeg: two seconds at 25 fps) and of the timeline tests (four seconds):
// frame N one flat colour of its own, so the middle pixel of the screen
// tells which frame shows. Up to 200 frames have colours of their own.
#include <cstdint>
#include <cstdlib>

inline constexpr int kFrames = 50;          // two seconds at 25 fps
inline constexpr double kFramePeriodMs = 40;

// Frame N's colour, as the clip is made: each channel 40..239.
inline uint32_t Palette(int n)
{
    const uint32_t r = static_cast<uint32_t>((n * 37) % 200 + 40);
    const uint32_t g = static_cast<uint32_t>((n * 91) % 200 + 40);
    const uint32_t b = static_cast<uint32_t>((n * 53) % 200 + 40);
    return r << 16 | g << 8 | b;
}

// The frame a pixel shows of a clip of `frames`, -1 for black, -2 for a
// colour of no frame.
inline int FrameOf(uint32_t pixel, int frames = kFrames)
{
    const int r = static_cast<int>(pixel >> 16 & 0xFF);
    const int g = static_cast<int>(pixel >> 8 & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    if (r + g + b < 60) {
        return -1;
    }
    int best = -2;
    int bestDistance = 3 * 24; // H.264 moves a flat colour a little
    for (int n = 0; n < frames; ++n) {
        const uint32_t p = Palette(n);
        const int distance = std::abs(r - static_cast<int>(p >> 16 & 0xFF)) +
                             std::abs(g - static_cast<int>(p >> 8 & 0xFF)) + std::abs(b - static_cast<int>(p & 0xFF));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return best;
}
