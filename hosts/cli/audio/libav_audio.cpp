// SPDX-License-Identifier: MIT
// Decoding a sound stream with libavformat and libavcodec.
#include "hosts/cli/audio/libav_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "hosts/cli/libav_error.h"
#include "hosts/common/host_error.h"
#include "hosts/common/stereo_downmix.h"

namespace brandolis::host {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

Speaker speakerFor(AVChannel channel) {
    switch (channel) {
        case AV_CHAN_FRONT_LEFT:
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_STEREO_LEFT: return Speaker::FrontLeft;
        case AV_CHAN_FRONT_RIGHT:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_STEREO_RIGHT: return Speaker::FrontRight;
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT: return Speaker::SurroundLeft;
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT: return Speaker::SurroundRight;
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2: return Speaker::LowFrequency;
        default: return Speaker::Centre;  // centres, mono, and anything unnamed
    }
}

// The stream's own speakers where its layout names them, else the usual order.
std::vector<Speaker> speakersOf(const AVChannelLayout& layout) {
    if (layout.order != AV_CHANNEL_ORDER_NATIVE && layout.order != AV_CHANNEL_ORDER_CUSTOM)
        return defaultSpeakers(layout.nb_channels);
    std::vector<Speaker> speakers;
    for (int i = 0; i < layout.nb_channels; ++i)
        speakers.push_back(speakerFor(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i))));
    return speakers;
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
// The custom I/O's context and its buffer, which libavformat may have replaced.
struct IoFreer {
    void operator()(AVIOContext* io) const {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

// Decodes the opened file's best sound stream, every frame converted to
// interleaved float at its own rate and channels, then folded to stereo.
class StreamDecoder {
public:
    StreamDecoder(AVFormatContext* format, std::string name, int64_t maxFrames)
        : format_(format), name_(std::move(name)), maxFrames_(maxFrames) {}

    DecodedAudio run() {
        // A file whose stream details need reading ahead still opens without
        // them; the decoder learns the rest from the packets.
        const int found = avformat_find_stream_info(format_, nullptr);
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream_ < 0) {
            std::string why = found < 0 ? libavErrorText(found) : "";
            // A header that tells a length but no stream: the file was cut off.
            if (format_->nb_streams == 0 && format_->duration > 0) why = "it ends before its first sound";
            throw UsageError("audio " + name_ + ": " +
                             (why.empty() ? std::string("holds no audio") : "cannot be read as audio (" + why + ")"));
        }
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr)
            throw UsageError("audio " + name_ + ": this build of libavcodec cannot decode its " +
                             avcodec_get_name(parameters->codec_id) + " sound");
        decoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!decoder_ || !packet_ || !frame_) throw HostFailure("audio " + name_ + ": out of memory");
        if (avcodec_parameters_to_context(decoder_.get(), parameters) < 0 ||
            avcodec_open2(decoder_.get(), codec, nullptr) < 0)
            throw UsageError("audio " + name_ + ": cannot be read as audio (its " + codec->name +
                             " sound does not open)");

        std::string stopped;  // why reading ended before the end of the file
        while (stopped.empty() && !full()) {
            const int read = av_read_frame(format_, packet_.get());
            if (read == AVERROR_EOF) break;
            if (read < 0) {
                stopped = libavErrorText(read);
                break;
            }
            if (packet_->stream_index == stream_) stopped = decodePacket(packet_.get());
            av_packet_unref(packet_.get());
        }
        if (stopped.empty() && !full()) stopped = decodePacket(nullptr);  // what the decoder holds back

        if (clip_.samples.empty()) {
            std::string why = stopped;
            if (damaged_ > 0) why = "every packet damaged";
            if (why.empty() && (found < 0 || format_->streams[stream_]->duration > 0))
                why = "it ends before its first sound";
            throw UsageError("audio " + name_ + ": " +
                             (why.empty() ? std::string("holds no audio") : "cannot be read as audio (" + why + ")"));
        }
        DecodedAudio decoded;
        decoded.warning = warning(stopped);
        decoded.clip = std::move(clip_);
        return decoded;
    }

private:
    bool full() const { return clip_.frameCount() >= maxFrames_; }

    // Sends one packet (or, with nullptr, the end) and keeps every frame it
    // gives; returns why decoding must stop, or nothing.
    std::string decodePacket(const AVPacket* packet) {
        const int sent = avcodec_send_packet(decoder_.get(), packet);
        if (sent == AVERROR(ENOMEM)) return libavErrorText(sent);
        if (sent < 0 && sent != AVERROR_EOF) {
            ++damaged_;  // a damaged packet: the next may decode again
            return {};
        }
        for (;;) {
            const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
            if (received == AVERROR(ENOMEM)) return libavErrorText(received);
            if (received < 0) {
                ++damaged_;
                return {};
            }
            std::string problem = keep(frame_.get());
            av_frame_unref(frame_.get());
            if (!problem.empty()) return problem;
            if (full()) return {};
        }
    }

    // Converts a frame and appends it; a stream that changes its rate or its
    // channels midway is kept up to there.
    std::string keep(const AVFrame* frame) {
        if (frame->nb_samples <= 0) return {};
        const int channels = frame->ch_layout.nb_channels;
        if (channels < 1 || frame->sample_rate < 1) return "a frame without channels or rate";
        if (clip_.sampleRate == 0) {
            clip_.sampleRate = frame->sample_rate;
            sourceChannels_ = channels;
            clip_.channels = std::min(channels, 2);
            if (channels > 2) weights_ = stereoWeights(speakersOf(frame->ch_layout));
        } else if (frame->sample_rate != clip_.sampleRate || channels != sourceChannels_) {
            return "the sound changes from " + std::to_string(sourceChannels_) + " channels at " +
                   std::to_string(clip_.sampleRate) + " Hz to " + std::to_string(channels) + " at " +
                   std::to_string(frame->sample_rate);
        }
        if (!resampler_ || frame->format != resamplerFormat_) {
            SwrContext* made = nullptr;
            // libswresample only reads the layouts, though this version's
            // declaration takes them as writable.
            auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
            if (swr_alloc_set_opts2(&made, layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0) {
                swr_free(&made);
                return "no conversion for its samples";
            }
            resampler_.reset(made);
            if (swr_init(made) < 0) return "no conversion for its samples";
            resamplerFormat_ = frame->format;
        }
        const int64_t room = std::min<int64_t>(frame->nb_samples, maxFrames_ - clip_.frameCount());
        block_.resize(static_cast<size_t>(room) * static_cast<size_t>(channels));
        auto* out = reinterpret_cast<uint8_t*>(block_.data());
        // Same rate: the converter holds nothing back, so room frames in give room out.
        const int made = swr_convert(resampler_.get(), &out, static_cast<int>(room),
                                     const_cast<const uint8_t**>(frame->extended_data), static_cast<int>(room));
        if (made < 0) return libavErrorText(made);
        if (weights_.empty())
            clip_.samples.insert(clip_.samples.end(), block_.begin(),
                                 block_.begin() + static_cast<std::ptrdiff_t>(made) * channels);
        else
            downmixToStereo(block_.data(), made, weights_, clip_.samples);
        return {};
    }

    std::string warning(const std::string& stopped) const {
        const double read = static_cast<double>(clip_.frameCount()) / clip_.sampleRate;
        const AVStream* stream = format_->streams[stream_];
        double whole = 0;
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            whole = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format_->duration > 0 && format_->duration != AV_NOPTS_VALUE)
            whole = static_cast<double>(format_->duration) / AV_TIME_BASE;
        // Encoders' padding and estimated lengths differ by a fraction of a
        // second; a cut-off file falls short by more.
        const bool short_ = whole > 0 && read + std::max(0.5, whole * 0.02) < whole;
        std::string reason = stopped;
        if (full()) reason = "longer than can be held";
        if (damaged_ > 0)
            reason += (reason.empty() ? "" : "; ") + std::to_string(damaged_) + " damaged packet" +
                      (damaged_ == 1 ? "" : "s") + " skipped";
        if (reason.empty() && !short_) return {};
        std::string text = short_ ? "only " + secondsText(read) + " of " + secondsText(whole) + " could be read"
                                  : secondsText(read) + " read";
        if (!reason.empty()) text += " (" + reason + ")";
        return text;
    }

    AVFormatContext* format_;
    std::string name_;
    int64_t maxFrames_;
    int stream_ = -1;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder_;
    std::unique_ptr<AVPacket, PacketFreer> packet_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    int resamplerFormat_ = -1;
    int sourceChannels_ = 0;
    std::vector<StereoWeights> weights_;
    std::vector<float> block_;
    AudioClip clip_;
    int damaged_ = 0;
};

struct Memory {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int wanted) {
    auto* memory = static_cast<Memory*>(opaque);
    const size_t count = std::min(static_cast<size_t>(std::max(wanted, 0)), memory->size - memory->at);
    if (count == 0) return AVERROR_EOF;
    std::memcpy(buffer, memory->bytes + memory->at, count);
    memory->at += count;
    return static_cast<int>(count);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* memory = static_cast<Memory*>(opaque);
    const auto size = static_cast<int64_t>(memory->size);
    int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = static_cast<int64_t>(memory->at) + offset; break;
        case SEEK_END: to = size + offset; break;
        default: return AVERROR(EINVAL);
    }
    if (to < 0 || to > size) return AVERROR(EINVAL);
    memory->at = static_cast<size_t>(to);
    return to;
}

// The most FFmpeg's libraries may take in one allocation. Some demuxers
// trust the sizes a damaged header claims: a WAV file of 222 bytes had
// libavformat zero 1.5 GB before it found nothing to read. No file the
// program reads or picture it writes needs a block of this size (an 8K
// picture is 133 MB), so a larger request is refused and the file with it.
constexpr size_t kLargestLibavBlock = size_t{512} << 20;

// Files that name other files or addresses (playlists, session
// descriptions) reach no further than protocols: local files for a path,
// nothing at all for bytes in memory.
int openInput(AVFormatContext** opened, const char* path, const char* protocols) {
    av_max_alloc(kLargestLibavBlock);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    const int code = avformat_open_input(opened, path, nullptr, &options);
    av_dict_free(&options);
    return code;
}

}  // namespace

DecodedAudio decodeAudioFile(const std::string& path) {
    AVFormatContext* opened = nullptr;
    const int code = openInput(&opened, path.c_str(), "file");
    if (code < 0) throw UsageError("audio " + path + ": cannot be read as audio (" + libavErrorText(code) + ")");
    const Format format(opened);
    return StreamDecoder(format.get(), path, std::numeric_limits<int64_t>::max()).run();
}

DecodedAudio decodeAudioBytes(const uint8_t* bytes, size_t size, const std::string& name, int64_t maxFrames) {
    constexpr int kBuffer = 4096;
    Memory memory{bytes, size};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    if (buffer == nullptr) throw HostFailure("audio " + name + ": out of memory");
    std::unique_ptr<AVIOContext, IoFreer> io(
        avio_alloc_context(buffer, kBuffer, 0, &memory, readMemory, nullptr, seekMemory));
    if (!io) {
        av_free(buffer);
        throw HostFailure("audio " + name + ": out of memory");
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) throw HostFailure("audio " + name + ": out of memory");
    opened->pb = io.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context, not the custom I/O.
    const int code = openInput(&opened, nullptr, "none");
    if (code < 0) throw UsageError("audio " + name + ": cannot be read as audio (" + libavErrorText(code) + ")");
    const Format format(opened);
    return StreamDecoder(format.get(), name, maxFrames).run();
}

}  // namespace brandolis::host
