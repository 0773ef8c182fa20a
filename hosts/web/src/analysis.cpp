// SPDX-License-Identifier: MIT
// The hosts' audio analysis and stereo downmix for the page, so that its levels
// are those of every other host: a window of samples, or frame k of a clip.
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/audio_clip.h"
#include "hosts/common/frame_clock.h"
#include "hosts/common/stereo_downmix.h"

#define BRANDOLIS_PAGE_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

using namespace brandolis::host;

SpectrumAnalyser& analyser() {
    static SpectrumAnalyser one;
    return one;
}

void copyOut(const Levels& levels, uint8_t* out) {
    for (size_t i = 0; i < levels.size(); ++i) out[i] = levels[i];
}

// The one clip the page analyses frame by frame, as render does.
AudioClip& clip() {
    static AudioClip one;
    return one;
}

}  // namespace

// The levels of one window of kAnalysisWindow (512) samples per channel into
// first and second (256 bytes each): channels is 1 (left alone, both arrays
// alike) or 2.
BRANDOLIS_PAGE_EXPORT void brandolisWindowLevels(int32_t channels, const float* left, const float* right,
                                                 uint8_t* first, uint8_t* second) {
    Levels a{};
    Levels b{};
    analyser().windowLevels(
        channels,
        [&](int32_t channel, float* out) {
            const float* from = channel == 0 ? left : right;
            for (int32_t n = 0; n < kAnalysisWindow; ++n) out[n] = from[n];
        },
        a, b);
    copyOut(a, first);
    copyOut(b, second);
}

// Mixes frames of planar audio of channels channels (planes[c] for channel c,
// in WAV's order) into stereo in left and right, with the hosts' weights.
BRANDOLIS_PAGE_EXPORT void brandolisDownmix(int32_t channels, const float* const* planes, int32_t frames, float* left,
                                            float* right) {
    static std::map<int32_t, std::vector<StereoWeights>> weightsByCount;
    auto found = weightsByCount.find(channels);
    if (found == weightsByCount.end())
        found = weightsByCount.emplace(channels, stereoWeights(defaultSpeakers(channels))).first;
    for (int32_t n = 0; n < frames; ++n) {
        const StereoSample mixed = downmixFrame(planes, n, found->second);
        left[n] = mixed.left;
        right[n] = mixed.right;
    }
}

// Makes the clip frames long, of channels (1 or 2) at sampleRate, silent, and
// returns where its interleaved samples are, for the page to fill; null when
// memory runs out.
BRANDOLIS_PAGE_EXPORT float* brandolisClipReset(int32_t sampleRate, int32_t channels, double frames) {
    AudioClip& c = clip();
    c.sampleRate = sampleRate;
    c.channels = channels;
    c.samples.clear();
    c.samples.shrink_to_fit();
    try {
        c.samples.assign(static_cast<size_t>(frames) * static_cast<size_t>(channels), 0.0f);
    } catch (const std::bad_alloc&) {
        c.channels = 0;
        return nullptr;
    }
    return c.samples.data();
}

// Makes the clip frames long, keeping the samples it has up to there (the
// rest silent), and returns where its samples now are; null when memory runs
// out, and then the clip is as it was.
BRANDOLIS_PAGE_EXPORT float* brandolisClipResize(double frames) {
    AudioClip& c = clip();
    try {
        c.samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(c.channels), 0.0f);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return c.samples.data();
}

// How many frames at fpsNumerator / fpsDenominator the clip gives (at least 1,
// as render's video has).
BRANDOLIS_PAGE_EXPORT double brandolisClipFrames(int32_t fpsNumerator, int32_t fpsDenominator) {
    const AudioClip& c = clip();
    const FrameClock clock{c.sampleRate, fpsNumerator, fpsDenominator};
    const int64_t frames = clock.framesBefore(c.frameCount());
    return static_cast<double>(frames < 1 ? 1 : frames);
}

// Frame k's levels: the window centred on k / fps, as render takes them.
BRANDOLIS_PAGE_EXPORT void brandolisClipLevels(double k, int32_t fpsNumerator, int32_t fpsDenominator, uint8_t* first,
                                               uint8_t* second) {
    const AudioClip& c = clip();
    const FrameClock clock{c.sampleRate, fpsNumerator, fpsDenominator};
    Levels a{};
    Levels b{};
    analyser().clipLevels(c, clock.centreOf(static_cast<int64_t>(k)), a, b);
    copyOut(a, first);
    copyOut(b, second);
}

// Frees the clip's samples.
BRANDOLIS_PAGE_EXPORT void brandolisClipFree() { brandolisClipReset(0, 0, 0); }
