// SPDX-License-Identifier: MIT
// Decoding audio files: libsndfile for what it reads, libavformat and
// libavcodec for the rest.
#include "hosts/cli/audio/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "hosts/cli/audio/libav_audio.h"
#include "hosts/cli/quiet_stderr.h"
#include "hosts/common/host_error.h"
#include "hosts/common/stereo_downmix.h"

namespace brandolis::host {

namespace fs = std::filesystem;

namespace {

// Folds libsndfile's many positions into the few speakers the downmix knows; height and side
// channels join the front or surround speaker on their own side.
Speaker speakerFor(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT: return Speaker::FrontLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: return Speaker::FrontRight;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT: return Speaker::SurroundLeft;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return Speaker::SurroundRight;
        case SF_CHANNEL_MAP_LFE: return Speaker::LowFrequency;
        default: return Speaker::Centre;  // centres, mono, and anything unnamed
    }
}

// The file's own speaker layout where it names one, else the usual order.
std::vector<Speaker> speakersOf(SNDFILE* file, int channels) {
    std::vector<int> positions(static_cast<size_t>(channels), SF_CHANNEL_MAP_INVALID);
    const auto bytes = static_cast<int>(positions.size() * sizeof(int));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(), bytes) != SF_TRUE)
        return defaultSpeakers(channels);
    std::vector<Speaker> speakers;
    for (int position : positions) speakers.push_back(speakerFor(position));
    return speakers;
}

// How much of a file was read, against what its header promised.
std::string shortfall(int64_t read, int64_t promised, int32_t rate) {
    char text[96];
    std::snprintf(text, sizeof text, "only %.1f s of %.1f s could be read", static_cast<double>(read) / rate,
                  static_cast<double>(promised) / rate);
    return text;
}

// The file through libsndfile, or nothing when libsndfile does not read it.
std::optional<AudioClip> readWithSndfile(const std::string& path, std::string& warning) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    if (!file) return std::nullopt;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1)
        throw UsageError("audio " + path + ": holds no audio");

    AudioClip clip;
    clip.sampleRate = info.samplerate;
    clip.channels = std::min(info.channels, 2);

    // Read in blocks; more than two channels are folded into stereo as they
    // come, so a long multichannel file costs no more memory than a stereo one.
    std::vector<StereoWeights> weights;
    if (info.channels > 2) weights = stereoWeights(speakersOf(file.get(), info.channels));
    constexpr sf_count_t kBlock = 8192;
    std::vector<float> block(static_cast<size_t>(kBlock * info.channels));
    // The header's length may be wrong; it only sizes the first reservation.
    constexpr sf_count_t kMaxReserved = sf_count_t{1} << 25;
    clip.samples.reserve(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxReserved)) * clip.channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlock);
        if (got <= 0) break;
        if (weights.empty())
            clip.samples.insert(clip.samples.end(), block.begin(), block.begin() + got * info.channels);
        else
            downmixToStereo(block.data(), got, weights, clip.samples);
    }
    const bool failed = sf_error(file.get()) != SF_ERR_NO_ERROR;
    if (clip.samples.empty())
        throw UsageError("audio " + path + ": " +
                         (failed ? "decoding failed (" + std::string(sf_strerror(file.get())) + ")"
                                 : std::string("holds no audio")));
    // A cut-off file reads short of its header's length (an MP3's by more
    // than its estimate's slack), or stops on an error.
    const int64_t slack = std::max<int64_t>(info.samplerate / 2, info.frames / 50);
    if (failed || clip.frameCount() + slack < info.frames) {
        warning = shortfall(clip.frameCount(), info.frames, info.samplerate);
        if (failed) warning += std::string(" (") + sf_strerror(file.get()) + ")";
    }
    return clip;
}

}  // namespace

AudioClip loadAudioClip(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) throw UsageError("audio " + path + ": no such file");
    if (fs::is_directory(path, error)) throw UsageError("audio " + path + ": is a directory");

    std::string warning;
    AudioClip clip;
    {
        // The decoders' own complaints about a damaged file; the warning
        // below says what they come to.
        const QuietStderr quiet;
        // libsndfile keeps WAV, FLAC and Ogg as they have always been read,
        // to the sample; M4A, Opus in its own files, WMA and video files go
        // to libavcodec.
        if (std::optional<AudioClip> read = readWithSndfile(path, warning)) {
            clip = std::move(*read);
        } else {
            DecodedAudio decoded = decodeAudioFile(path);
            clip = std::move(decoded.clip);
            warning = std::move(decoded.warning);
        }
    }
    if (!warning.empty())
        std::fprintf(stderr, "brandolis: audio %s: %s; going on with what was read\n", path.c_str(), warning.c_str());
    clip.name = fs::path(path).filename().string();
    return clip;
}

}  // namespace brandolis::host
