// Decoding audio files with libsndfile.
#include "host/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "host/host_error.h"

namespace brandolis::host {

namespace fs = std::filesystem;

// Turns an audio file into interleaved float samples held in memory, then hands out one channel at
// a time by frame number. Decoding happens once, up front, and unusable input ends in a
// UsageError. Afterwards copyChannel only reads the clip, and answers frames past its end with a
// wrap or with silence.
AudioClip loadAudioClip(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) throw UsageError("audio " + path + ": no such file");
    if (fs::is_directory(path, error)) throw UsageError("audio " + path + ": is a directory");

    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    if (!file) throw UsageError("audio " + path + ": cannot be read as audio (" + sf_strerror(nullptr) + ")");
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1)
        throw UsageError("audio " + path + ": holds no audio");

    AudioClip clip;
    clip.sampleRate = info.samplerate;
    clip.channels = std::min(info.channels, 2);
    clip.name = fs::path(path).filename().string();

    // Read in blocks and keep only the channels we use, so a long multichannel
    // file does not cost more memory than its stereo part.
    constexpr sf_count_t kBlock = 8192;
    // A decoded frame has one sample for each channel of the file, not of the clip: 6 channels
    // need 8192 * 6 = 49152 floats.
    std::vector<float> block(static_cast<size_t>(kBlock * info.channels));
    // The header's length may be wrong; it only sizes the first reservation.
    constexpr sf_count_t kMaxReserved = sf_count_t{1} << 25;
    clip.samples.reserve(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxReserved)) * clip.channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlock);
        if (got <= 0) break;
        for (sf_count_t frame = 0; frame < got; ++frame)
            for (int32_t channel = 0; channel < clip.channels; ++channel)
                clip.samples.push_back(block[static_cast<size_t>(frame * info.channels + channel)]);
    }
    // The loop stops alike at the end and on an error; only sf_error tells them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw UsageError("audio " + path + ": decoding failed (" + sf_strerror(file.get()) + ")");
    if (clip.samples.empty()) throw UsageError("audio " + path + ": holds no audio");
    return clip;
}

// The channel must be below clip.channels; it is not checked here. In a looping clip of 100
// frames, first 98 and count 4 read frames 98, 99, 0 and 1. Without looping the last two are 0, as
// are frames before the start.
void copyChannel(const AudioClip& clip, int32_t channel, int64_t first, int32_t count, float* out) {
    const int64_t frames = clip.frameCount();
    for (int32_t i = 0; i < count; ++i) {
        int64_t frame = first + i;
        if (clip.loops && frame >= frames) frame %= frames;
        out[i] = frame >= 0 && frame < frames
                     ? clip.samples[static_cast<size_t>(frame * clip.channels + channel)]
                     : 0.0f;
    }
}

}  // namespace brandolis::host
