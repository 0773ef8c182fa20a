// SPDX-License-Identifier: MIT
// Decoding the background with libavformat and libavcodec, scaling it with
// libswscale, and the blend.
#include "hosts/cli/output/background.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "hosts/cli/quiet_stderr.h"
#include "hosts/common/host_error.h"
#include "hosts/common/picture_limits.h"

namespace brandolis::host {

namespace {

// Decodes a still picture through FFmpeg's libraries, fits it to the frame, and blends fire over
// the result. loadBackground and loadCover take the same path: decodeFirstPicture gives a Decoded
// at the picture's own size, then covering crops and scales it to a packed width × height buffer.
// Pixels are 0x00RRGGBB between the steps, with the top byte cleared after each pass through
// libswscale. screenOver stands apart from the loading and works on such a buffer together with a
// fire frame that has its own pitch. The deleters below let a throw at any step release what
// FFmpeg allocated.
struct Decoded {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// avformat_close_input wants the address of the pointer so that it can null it. Here it nulls the
// by-value parameter, which is enough because the unique_ptr drops its own pointer. The three
// deleters after this one work in the same way.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The stream of the picture a sound file carries as its cover, or -1.
int coverStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if ((format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return static_cast<int>(i);
    return -1;
}

// The first picture of the file at its own size, as 0x00RRGGBB; with
// coverOnly, of its attached picture, and nothing (width 0) when it has none.
Decoded decodeFirstPicture(const std::string& path, bool coverOnly) {
    const std::string label = coverOnly ? "the cover of " : "background ";
    const auto refuse = [&](const std::string& why) { return UsageError(label + path + ": " + why); };
    AVFormatContext* opened = nullptr;
    // A failed open leaves no context to close, so the unique_ptr takes the pointer only after
    // this check.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        throw refuse("not a picture that can be read");
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) throw refuse("not a picture that can be read");
    const AVCodec* codec = nullptr;
    int stream = -1;
    if (coverOnly) {
        stream = coverStream(format.get());
        // A file without a cover is no error: the empty Decoded, width 0, is what loadCover turns
        // into nullopt.
        if (stream < 0) return {};
        // This gives null when there is no decoder for the cover's codec, which the check after
        // the branches catches.
        codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    } else {
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    }
    if (stream < 0 || codec == nullptr) throw refuse("not a picture");
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    // The decoder needs the stream's parameters from the container before it is opened, since some
    // codecs keep their setup data there and not in the packets.
    if (avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw refuse("cannot decode it");
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    bool have = false;
    // Reads on until one frame comes out. Packets of other streams are skipped, and a packet may
    // go in without a frame coming back. Each packet read holds a reference, so it is released on
    // every turn, whether it was used or not.
    while (!have && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            have = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    // A decoder may hold a frame back until it knows that no more input follows. The null packet
    // says so, and the held frame can then be received.
    if (!have) {
        avcodec_send_packet(decoder.get(), nullptr);
        have = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (!have || frame->width < 1 || frame->height < 1) throw refuse("no picture in it could be decoded");
    // The limit is checked before the pixel buffer is allocated, as its size follows from these
    // two sides.
    if (frame->width > kMaxSide || frame->height > kMaxSide) throw refuse("too large (at most 8192 a side)");

    Decoded decoded{std::vector<uint32_t>(static_cast<size_t>(frame->width) * frame->height), frame->width,
                    frame->height};
    // Source and target have the same size, so this pass changes only the pixel format. BGR0 is
    // the byte order blue, green, red, padding, which a little-endian machine reads as a 32-bit
    // 0x00RRGGBB.
    std::unique_ptr<SwsContext, ScalerFreer> converter(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
        AV_PIX_FMT_BGR0, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!converter) throw refuse("its pixel format cannot be converted");
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(decoded.pixels.data())};
    const int toStride[1] = {decoded.width * 4};
    sws_scale(converter.get(), frame->data, frame->linesize, 0, frame->height, to, toStride);
    // The padding byte has no defined value, so it is cleared to keep the 0x00RRGGBB form.
    for (uint32_t& pixel : decoded.pixels) pixel &= 0x00FFFFFF;
    return decoded;
}

// The picture scaled by the smaller factor that covers the frame, cropped
// to its middle.
std::vector<uint32_t> covering(const Decoded& picture, const std::string& path, int32_t width, int32_t height) {
    // The smaller factor that still covers the frame, and the middle of the
    // picture that it keeps.
    const double factor =
        std::max(static_cast<double>(width) / picture.width, static_cast<double>(height) / picture.height);
    // The part of the picture that fills the frame, in the picture's own pixels. An 800 × 800
    // picture for a 1600 × 800 frame has factor 2, so 800 × 400 is kept from row 200 on. The clamp
    // covers extreme shapes: a 100 × 1 picture for a 10 × 100 frame has factor 100, and the kept
    // width of 0.1 would round to 0.
    const int32_t keptWidth = std::clamp(static_cast<int32_t>(std::lround(width / factor)), 1, picture.width);
    const int32_t keptHeight = std::clamp(static_cast<int32_t>(std::lround(height / factor)), 1, picture.height);
    // What is cut off is shared between the two sides; an odd pixel goes to the right or the
    // bottom. The scaler starts reading at this corner and steps by the whole picture's row
    // length, so the crop needs no copy.
    const int32_t left = (picture.width - keptWidth) / 2;
    const int32_t top = (picture.height - keptHeight) / 2;

    std::vector<uint32_t> covered(static_cast<size_t>(width) * height);
    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(keptWidth, keptHeight, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_BGR0,
                       SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler) throw HostFailure("background " + path + ": cannot scale it");
    const uint8_t* from[1] = {
        reinterpret_cast<const uint8_t*>(picture.pixels.data() + static_cast<size_t>(top) * picture.width + left)};
    const int fromStride[1] = {picture.width * 4};
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(covered.data())};
    const int toStride[1] = {width * 4};
    sws_scale(scaler.get(), from, fromStride, 0, keptHeight, to, toStride);
    // The scaler writes the padding byte too, so it is cleared once more.
    for (uint32_t& pixel : covered) pixel &= 0x00FFFFFF;
    return covered;
}

}  // namespace

std::vector<uint32_t> loadBackground(const std::string& path, int32_t width, int32_t height) {
    Decoded picture;
    {
        // libavformat reports what it cannot probe on stderr; our own message says it better.
        QuietStderr quiet;
        // The block ends quiet's life before the scaling. An exception leaves the block as well,
        // so quiet is gone before a caller can print the message.
        picture = decodeFirstPicture(path, false);
    }
    return covering(picture, path, width, height);
}

std::optional<std::vector<uint32_t>> loadCover(const std::string& audio, int32_t width, int32_t height) {
    Decoded picture;
    {
        QuietStderr quiet;
        picture = decodeFirstPicture(audio, true);
    }
    // Width 0 can only mean that there is no cover, because decodeFirstPicture refuses a decoded
    // frame less than one pixel wide.
    if (picture.width == 0) return std::nullopt;
    return covering(picture, audio, width, height);
}

// Fire and out step by pitch, while the background is packed and steps by width, as covering
// builds it. Pixels past width in a row are left untouched. Each pixel is read before the same
// place is written, which is what lets out be fire itself.
void screenOver(const uint32_t* fire, int32_t width, int32_t height, int32_t pitch, const uint32_t* background,
                uint32_t* out) {
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* f = fire + static_cast<std::ptrdiff_t>(row) * pitch;
        const uint32_t* b = background + static_cast<size_t>(row) * width;
        uint32_t* o = out + static_cast<std::ptrdiff_t>(row) * pitch;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t blended = 0;
            // Blue, green and red in turn; the top byte of the result stays 0. Two channels of 128
            // give 256 - (16384 + 127) / 255 = 256 - 64 = 192. The result does not pass 255, so no
            // channel spills into the next.
            for (int shift = 0; shift <= 16; shift += 8)
                blended |= screenChannel((f[x] >> shift) & 0xFF, (b[x] >> shift) & 0xFF) << shift;
            o[x] = blended;
        }
    }
}

}  // namespace brandolis::host
