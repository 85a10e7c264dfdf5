#include "util/jpeg_within.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg reports errors by calling error_exit, which must not return:
// it jumps back to the call that started the work.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}

void Silent(j_common_ptr, int) {}

// The compressed bytes, in one buffer that this code allocates, grows and
// frees itself. (libjpeg's own memory destination replaces its buffer as it
// grows and gives the new one only at the end: after an error midway the
// caller holds a pointer it must not free, and the grown buffer is lost.)
struct GrowingDestination {
    jpeg_destination_mgr manager;
    unsigned char* buffer;
    size_t capacity;
};

constexpr size_t kFirstCapacity = 16384;

void StartDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
    destination->buffer = static_cast<unsigned char*>(std::malloc(kFirstCapacity));
    if (destination->buffer == nullptr) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    destination->capacity = kFirstCapacity;
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kFirstCapacity;
}

boolean GrowDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
    const size_t grown = destination->capacity * 2;
    auto* buffer = static_cast<unsigned char*>(std::realloc(destination->buffer, grown));
    if (buffer == nullptr) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info)); // the old buffer is still ours to free
    }
    destination->buffer = buffer;
    destination->manager.next_output_byte = buffer + destination->capacity;
    destination->manager.free_in_buffer = grown - destination->capacity;
    destination->capacity = grown;
    return TRUE;
}

void EndDestination(j_compress_ptr) {}

// Only plain C data between setjmp and longjmp: no destructor is skipped.
// On success *out holds the bytes (to be freed by the caller); on failure
// nothing is left allocated.
bool Compress(const RgbImage& image, int quality, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info{};
    JumpingErrors errors{};
    GrowingDestination destination{};
    destination.manager.init_destination = &StartDestination;
    destination.manager.empty_output_buffer = &GrowDestination;
    destination.manager.term_destination = &EndDestination;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &JumpBack;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        std::free(destination.buffer);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE; // smaller at the same quality: more quality fits
    jpeg_start_compress(&info, TRUE);
    const auto stride = static_cast<size_t>(image.width) * 3;
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(&image.rgb[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    *out = destination.buffer;
    *size = static_cast<unsigned long>(destination.capacity - destination.manager.free_in_buffer);
    return true;
}

bool Decompress(const std::vector<uint8_t>& bytes, RgbImage& image, JDIMENSION maxWidth, JDIMENSION maxHeight,
                unsigned scale)
{
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &JumpBack;
    errors.manager.emit_message = &Silent;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > maxWidth || info.image_height > maxHeight) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = scale;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    const auto stride = static_cast<size_t>(image.width) * 3;
    while (info.output_scanline < info.output_height) {
        JSAMPLE* row = &image.rgb[info.output_scanline * stride];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality)
{
    if (!image.Valid() || quality < 1 || quality > 100) {
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done = Compress(image, quality, &out, &size);
    std::vector<uint8_t> bytes;
    if (done && out != nullptr) {
        bytes.assign(out, out + size);
    }
    std::free(out);
    return bytes;
}

RgbImage DecodeJpeg(const std::vector<uint8_t>& bytes)
{
    return DecodeJpegWithin(bytes, JPEG_MAX_DIMENSION, JPEG_MAX_DIMENSION);
}

RgbImage DecodeJpegWithin(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight, int scale)
{
    RgbImage image;
    if (bytes.empty() || maxWidth < 1 || maxHeight < 1 || (scale != 1 && scale != 2 && scale != 4 && scale != 8) ||
        !Decompress(bytes, image, static_cast<JDIMENSION>(maxWidth), static_cast<JDIMENSION>(maxHeight),
                    static_cast<unsigned>(scale))) {
        return {};
    }
    return image;
}

std::vector<uint8_t> EncodeJpegWithin(const RgbImage& image, size_t maxBytes)
{
    constexpr int kBestQuality = 95; // above it the bytes grow, the picture does not
    RgbImage picture = image;
    while (picture.Valid()) {
        std::vector<uint8_t> best = EncodeJpeg(picture, 1);
        if (!best.empty() && best.size() <= maxBytes) {
            // The size grows with the quality: the highest that fits, by halves.
            int low = 1;
            int high = kBestQuality;
            while (low < high) {
                const int middle = (low + high + 1) / 2;
                std::vector<uint8_t> bytes = EncodeJpeg(picture, middle);
                if (!bytes.empty() && bytes.size() <= maxBytes) {
                    low = middle;
                    best = std::move(bytes);
                } else {
                    high = middle - 1;
                }
            }
            return best;
        }
        if (picture.width < 2) {
            break;
        }
        picture = ResizeToWidth(picture, std::max(1, picture.width / 2));
    }
    return {};
}
