// SPDX-License-Identifier: MIT
// Keeping the element's recent audio and reading its levels.
#include "hosts/gstreamer/audio_window.h"

#include <algorithm>

namespace brandolis::gst {

namespace {

// Dropped samples are erased in blocks, so that small buffers do not move the
// whole window every time.
constexpr int64_t kForgetBlock = 16384;

}  // namespace

void AudioWindow::reset(int32_t channels) {
    clip_.channels = channels;
    clip_.samples.clear();
    start_ = 0;
}

void AudioWindow::append(const float* interleaved, int64_t frames) {
    clip_.samples.insert(clip_.samples.end(), interleaved, interleaved + frames * clip_.channels);
}

void AudioWindow::appendSilence(int64_t frames) {
    clip_.samples.resize(clip_.samples.size() + static_cast<size_t>(frames * clip_.channels), 0.0f);
}

void AudioWindow::levels(int64_t centre, host::Levels& first, host::Levels& second) {
    analyser_.clipLevels(clip_, centre - start_, first, second);
}

void AudioWindow::forgetBefore(int64_t first) {
    // The next frame's window may start past what has arrived so far.
    const int64_t drop = std::min(first - start_, clip_.frameCount());
    if (drop < kForgetBlock) return;
    clip_.samples.erase(clip_.samples.begin(),
                        clip_.samples.begin() + static_cast<std::ptrdiff_t>(drop * clip_.channels));
    start_ += drop;
}

}  // namespace brandolis::gst
