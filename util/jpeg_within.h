#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/rgb_image.h"

// The picture as a JPEG of at most maxBytes: the best quality that fits.
// When not even the lowest quality fits (noise, a very large picture), the
// picture is halved in size until it does; empty only when nothing fits.
std::vector<uint8_t> EncodeJpegWithin(const RgbImage& image, size_t maxBytes);

// The JPEG at one quality (1 to 100); empty on failure.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);

// A JPEG back into pixels; an invalid image for bytes that are no JPEG.
RgbImage DecodeJpeg(const std::vector<uint8_t>& bytes);

// The same for a JPEG from elsewhere: its header is read first, and one that
// claims more than maxWidth x maxHeight is refused before anything is
// decoded (a few hundred bytes can claim gigabytes of pixels). It is
// decoded at 1/scale of its size (scale 1, 2, 4 or 8).
RgbImage DecodeJpegWithin(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight, int scale = 1);
