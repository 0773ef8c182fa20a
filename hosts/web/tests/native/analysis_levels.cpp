// SPDX-License-Identifier: MIT
// The hosts' own levels for windows of audio, natively, for the page's tests
// to compare its wasm analysis with: each case read from stdin as a 32-bit
// channel count and then 512 float samples of each channel in turn; one line
// out per case, the first array's 256 levels and then the second's. More than
// two channels are downmixed to stereo first, as every host does.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/stereo_downmix.h"

using namespace brandolis::host;

int main() {
    SpectrumAnalyser analyser;
    int32_t channels = 0;
    while (std::fread(&channels, sizeof channels, 1, stdin) == 1) {
        if (channels < 1 || channels > 64) return 2;
        std::vector<std::vector<float>> planes(static_cast<size_t>(channels), std::vector<float>(kAnalysisWindow));
        for (auto& plane : planes)
            if (std::fread(plane.data(), sizeof(float), plane.size(), stdin) != plane.size()) return 2;
        if (channels > 2) {
            std::vector<const float*> from;
            for (const auto& plane : planes) from.push_back(plane.data());
            const std::vector<StereoWeights> weights = stereoWeights(defaultSpeakers(channels));
            std::vector<std::vector<float>> stereo(2, std::vector<float>(kAnalysisWindow));
            for (int32_t n = 0; n < kAnalysisWindow; ++n) {
                const StereoSample mixed = downmixFrame(from.data(), n, weights);
                stereo[0][n] = mixed.left;
                stereo[1][n] = mixed.right;
            }
            planes = stereo;
            channels = 2;
        }
        Levels first{};
        Levels second{};
        analyser.windowLevels(
            channels,
            [&](int32_t channel, float* out) {
                for (int32_t n = 0; n < kAnalysisWindow; ++n) out[n] = planes[static_cast<size_t>(channel)][n];
            },
            first, second);
        for (const Levels* levels : {&first, &second})
            for (uint8_t level : *levels) std::printf("%u ", level);
        std::printf("\n");
    }
    return 0;
}
