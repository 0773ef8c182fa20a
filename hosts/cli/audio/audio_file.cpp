// SPDX-License-Identifier: MIT
// Decoding audio files with libsndfile.
#include "hosts/cli/audio/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "hosts/common/stereo_downmix.h"
#include "hosts/common/host_error.h"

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
    // libsndfile wants the buffer's size in bytes, and it must match the channel count. Any answer
    // but SF_TRUE means there is no usable map.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(), bytes) != SF_TRUE) return defaultSpeakers(channels);
    std::vector<Speaker> speakers;
    for (int position : positions) speakers.push_back(speakerFor(position));
    return speakers;
}

}  // namespace

AudioClip loadAudioClip(const std::string& path) {
    std::error_code error;
    // The error_code overloads keep the filesystem calls from throwing, so a path that can't be
    // examined is also reported as a missing file.
    if (!fs::exists(path, error)) throw UsageError("audio " + path + ": no such file");
    if (fs::is_directory(path, error)) throw UsageError("audio " + path + ": is a directory");

    // libsndfile expects the format field to be zero when opening for reading, hence the braces.
    SF_INFO info{};
    // The deleter closes the file on every way out, including the throws below.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    // With no handle to ask, a null argument fetches the error of the failed open.
    if (!file) throw UsageError("audio " + path + ": cannot be read as audio (" + sf_strerror(nullptr) + ")");
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1)
        throw UsageError("audio " + path + ": holds no audio");

    AudioClip clip;
    clip.sampleRate = info.samplerate;
    clip.channels = std::min(info.channels, 2);
    clip.name = fs::path(path).filename().string();

    // Read in blocks; more than two channels are folded into stereo as they
    // come, so a long multichannel file costs no more memory than a stereo one.
    std::vector<StereoWeights> weights;
    // Left empty for mono and stereo, which the loop below takes as the sign to copy samples
    // unchanged.
    if (info.channels > 2) weights = stereoWeights(speakersOf(file.get(), info.channels));
    constexpr sf_count_t kBlock = 8192;
    std::vector<float> block(static_cast<size_t>(kBlock * info.channels));
    // The header's length may be wrong; it only sizes the first reservation.
    constexpr sf_count_t kMaxReserved = sf_count_t{1} << 25;
    // The cap is 33,554,432 frames, or 256 MiB of stereo floats; longer audio still loads, as the
    // vector grows while blocks arrive.
    clip.samples.reserve(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxReserved)) * clip.channels);
    for (;;) {
        // got counts frames, not samples, so it is multiplied by the channel count when copying.
        // The last block is usually short, and what lies beyond got in the buffer is left over
        // from the block before.
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlock);
        if (got <= 0) break;
        if (weights.empty())
            clip.samples.insert(clip.samples.end(), block.begin(), block.begin() + got * info.channels);
        else
            downmixToStereo(block.data(), got, weights, clip.samples);
    }
    // The loop ends the same way at the end of the file and on a decoding error, so the two are
    // told apart here. Samples decoded before an error are discarded with the clip.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw UsageError("audio " + path + ": decoding failed (" + sf_strerror(file.get()) + ")");
    // Catches a file whose header promised frames but which yielded none.
    if (clip.samples.empty()) throw UsageError("audio " + path + ": holds no audio");
    return clip;
}

}  // namespace brandolis::host
