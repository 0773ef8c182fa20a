// SPDX-License-Identifier: MIT
// The container table and the encoder checks.
#include "hosts/cli/output/video_containers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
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
        throw UsageError(std::string(option) + " " + name +
                         ": this encoder is experimental; encoders that fit: " + encodersFitting(container, video));
    if (!fits(container, codec))
        throw UsageError(std::string(option) + " " + name + ": a " + container.extension +
                         " file cannot hold it; encoders that fit: " + encodersFitting(container, video));
    return name;
}

struct CrfRange {
    const char* encoder;
    int lowest;
    int highest;
};

// Encoders whose option admits more than they use: x264 and x265 take any
// float and clamp it to 51 for 8-bit pictures; VP8 refuses to open below its
// lowest quantiser, 4.
constexpr std::array kCrfRanges = {
    CrfRange{"libvpx", 4, 63},
    CrfRange{"libx264", 0, 51},
    CrfRange{"libx264rgb", 0, 51},
    CrfRange{"libx265", 0, 51},
};

// The encoder's own range for its constant-quality setting, so that a value
// it would clamp is refused instead.
void checkCrf(const std::string& name, int crf) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    // A "fake object" is a pointer to the class: the options are looked up
    // without opening the encoder.
    const AVClass* options = codec != nullptr ? codec->priv_class : nullptr;
    const AVOption* option =
        options != nullptr ? av_opt_find2(&options, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr) : nullptr;
    if (option == nullptr) throw UsageError("--crf: the " + name + " encoder has no constant-quality setting");
    // Below 0 the encoders read "not set"; no encoder's scale goes past 63.
    int lowest = static_cast<int>(std::clamp(option->min, 0.0, 63.0));
    int highest = static_cast<int>(std::clamp(option->max, 0.0, 63.0));
    for (const CrfRange& known : kCrfRanges)
        if (name == known.encoder) {
            lowest = known.lowest;
            highest = known.highest;
        }
    if (crf < lowest || crf > highest)
        throw UsageError("--crf " + std::to_string(crf) + ": the " + name + " encoder takes " + std::to_string(lowest) +
                         " to " + std::to_string(highest));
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
    if (options.crf) checkCrf(chosen.video, *options.crf);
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
