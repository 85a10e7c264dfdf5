#include "view/sound_lead_in.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "util/movie_file.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Reading a few frames takes milliseconds; a file that takes longer (a
// share that stalls, a stream without end) is given up.
constexpr auto kMostReading = std::chrono::seconds(5);

int PastDeadline(void* deadline)
{
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline) ? 1 : 0;
}

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
struct DecoderFree {
    void operator()(AVCodecContext* decoder) const { avcodec_free_context(&decoder); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// As libVLC's float to S16 conversion: scaled, rounded, clipped.
int16_t S16Of(float sample)
{
    const float scaled = sample * 32768.0f;
    if (scaled >= 32767.0f) {
        return 32767;
    }
    if (scaled <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(std::lround(scaled));
}

// Appends a decoded frame's samples, both channels (a mono one twice), up
// to `frames` in all.
void Append(const AVFrame& decoded, int channels, unsigned frames, std::vector<int16_t>& out)
{
    const bool planar = decoded.format == AV_SAMPLE_FMT_FLTP;
    for (int i = 0; i < decoded.nb_samples && out.size() < static_cast<size_t>(frames) * kChannels; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            const int from = std::min(c, channels - 1);
            const float sample = planar ? reinterpret_cast<const float*>(decoded.extended_data[from])[i]
                                        : reinterpret_cast<const float*>(decoded.extended_data[0])[i * channels + from];
            out.push_back(S16Of(sample));
        }
    }
}

} // namespace

std::vector<int16_t> DecodeSoundLeadIn(const std::string& path, unsigned frames)
{
    if (!MovieFileProblem(path).empty()) {
        return {}; // a FIFO would block its opening for good
    }
    auto deadline = std::chrono::steady_clock::now() + kMostReading;
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) {
        return {};
    }
    opened->interrupt_callback = {PastDeadline, &deadline};
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0) {
        return {}; // it freed the context
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return {};
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) {
        return {};
    }
    const AVCodecParameters& parameters = *input->streams[stream]->codecpar;
    const int channels = parameters.ch_layout.nb_channels;
    if (parameters.codec_id != AV_CODEC_ID_AAC || parameters.sample_rate != kRate || channels < 1 ||
        channels > kChannels) {
        return {};
    }
    const std::unique_ptr<AVCodecContext, DecoderFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return {};
    }
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> decoded(av_frame_alloc());
    if (!packet || !decoded) {
        return {};
    }
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * kChannels);
    // The demuxer hands the priming frame first, marked to be decoded and
    // left out; the decoder leaves out the samples the edit list skips.
    while (out.size() < static_cast<size_t>(frames) * kChannels && av_read_frame(input.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        const bool sent = ours && avcodec_send_packet(decoder.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        while (sent && avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            if (decoded->format != AV_SAMPLE_FMT_FLTP && decoded->format != AV_SAMPLE_FMT_FLT) {
                return {};
            }
            Append(*decoded, channels, frames, out);
            av_frame_unref(decoded.get());
        }
    }
    if (out.size() < static_cast<size_t>(frames) * kChannels) {
        return {}; // a sound shorter than the lead-in: nothing to put in place
    }
    return out;
}
