// SPDX-License-Identifier: MIT
// The container table and the encoder checks.
#include "hosts/cli/output/video_containers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <cstring>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// What a video site takes as it is: H.264 with AAC, or VP9 with Opus for
// WebM; Matroska keeps the sound lossless, or as it came where it came
// compressed.
constexpr std::array kContainers = {
    VideoContainer{".mp4", "mp4", "libx264", "aac", true, false},
    VideoContainer{".mov", "mov", "libx264", "aac", true, false},
    VideoContainer{".mkv", "matroska", "libx264", "flac", false, true},
    VideoContainer{".webm", "webm", "libvpx-vp9", "libopus", false, false},
};

bool fits(const VideoContainer& container, const AVCodec* codec) {
    const AVOutputFormat* muxer = av_guess_format(container.muxer, nullptr, nullptr);
    // 1: the muxer knows it takes the codec; a negative answer: it cannot
    // tell, which for these muxers means their own list does not say no.
    return muxer != nullptr && avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

std::string chooseOne(const VideoContainer& container, const std::optional<std::string>& named, const char* fallback,
                      bool video) {
    const std::string name = named.value_or(fallback);
    const char* option = video ? "--video-codec" : "--audio-codec";
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    const AVMediaType kind = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    if (codec == nullptr || codec->type != kind) {
        if (!named) throw HostFailure(std::string("this build of libavcodec lacks the ") + fallback + " encoder");
        throw UsageError(std::string(option) + " " + name + ": this build of libavcodec has no such " +
                         (video ? "video" : "audio") + " encoder; for " + container.extension +
                         " it has: " + encodersFitting(container, video));
    }
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0)
        throw UsageError(std::string(option) + " " + name + ": this encoder is experimental; encoders that fit: " +
                         encodersFitting(container, video));
    if (!fits(container, codec))
        throw UsageError(std::string(option) + " " + name + ": a " + container.extension +
                         " file cannot hold it; encoders that fit: " + encodersFitting(container, video));
    return name;
}

}  // namespace

const VideoContainer* videoContainerOf(const std::string& extension) {
    for (const VideoContainer& container : kContainers)
        if (extension == container.extension) return &container;
    return nullptr;
}

ChosenEncoders chooseEncoders(const VideoContainer& container, const VideoOptions& options) {
    ChosenEncoders chosen;
    chosen.video = chooseOne(container, options.videoEncoder, container.videoEncoder, true);
    if (options.audio) chosen.audio = chooseOne(container, options.audioEncoder, container.audioEncoder, false);
    return chosen;
}

std::string encodersFitting(const VideoContainer& container, bool video) {
    std::string list;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (!av_codec_is_encoder(codec) || codec->type != (video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)) continue;
        // Experimental encoders want a flag the user has no way to give here.
        if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0 || !fits(container, codec)) continue;
        if (!list.empty()) list += ", ";
        list += codec->name;
    }
    return list.empty() ? "(none)" : list;
}

}  // namespace brandolis::host
