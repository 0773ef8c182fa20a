// SPDX-License-Identifier: MIT
// Growing the reverse window towards the start and reading its levels.
#include "hosts/gstreamer/reverse_window.h"

#include <algorithm>

namespace brandolis::gst {

void ReverseWindow::reset(int32_t channels) {
    clip_.channels = channels;
    clip_.samples.clear();
    first_ = 0;
}

bool ReverseWindow::prepend(int64_t at, const float* interleaved, int64_t frames, int64_t maxHole) {
    if (frames <= 0) return true;
    const size_t channels = static_cast<size_t>(clip_.channels);
    // An empty window takes the buffer wherever it lies, so maxHole plays no part here.
    if (empty()) {
        clip_.samples.assign(interleaved, interleaved + static_cast<size_t>(frames) * channels);
        first_ = at;
        return true;
    }
    if (at >= first_) return false;
    // With first_ at 1000, 400 frames at 700 keep 300 and leave no hole; 200 frames at 700 are all
    // kept and leave a hole of 100.
    const int64_t kept = std::min(frames, first_ - at);
    const int64_t hole = first_ - (at + kept);
    if (hole > maxHole) return false;
    std::vector<float> earlier(interleaved, interleaved + static_cast<size_t>(kept) * channels);
    // The silence follows the kept audio, so that sample positions stay contiguous up to the old
    // first_.
    earlier.resize(earlier.size() + static_cast<size_t>(hole) * channels, 0.0f);
    clip_.samples.insert(clip_.samples.begin(), earlier.begin(), earlier.end());
    first_ = at;
    return true;
}

void ReverseWindow::levels(int64_t centre, host::Levels& first, host::Levels& second) {
    analyser_.clipLevels(clip_, centre - first_, first, second);
}

void ReverseWindow::forgetAfter(int64_t last) {
    // With first_ at 700, a last of 899 keeps 200 frames; a last before first_ keeps none, and the
    // next prepend then starts afresh.
    const int64_t keep = std::max<int64_t>(last - first_ + 1, 0);
    if (keep < clip_.frameCount())
        clip_.samples.resize(static_cast<size_t>(keep) * static_cast<size_t>(clip_.channels));
}

}  // namespace brandolis::gst
