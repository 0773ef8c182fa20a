// SPDX-License-Identifier: MIT
// The render progress bar.
#include "hosts/cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace brandolis::host {

namespace {

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 rather than 0:60; 3725 gives
// 1:02:05.
std::string clockText(double seconds) {
    const auto whole = static_cast<int64_t>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    return text;
}

}  // namespace

std::string progressLine(int64_t done, int64_t total, double elapsedSeconds, int width) {
    // Rounds down: 50 of 200 at width 30 fills 7 columns. A total of 0 fills the bar instead of
    // dividing by it; done must not exceed total, or the dots' count below turns negative.
    const int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    // The average since the start: 50 of 200 frames in 10 s is 5 fps, 0:30 left. A rate of 0 shows
    // -:-- instead of dividing by it.
    const double rate = elapsedSeconds > 0 ? done / elapsedSeconds : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %lld/%lld frames  %.1f fps  %s left", bar.c_str(),
                  static_cast<long long>(done), static_cast<long long>(total), rate,
                  rate > 0 ? clockText((total - done) / rate).c_str() : "-:--");
    return text;
}

Progress::Progress(int64_t total)
    : total_(total),
      enabled_(isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()),
      lastDrawn_(started_) {}

void Progress::frameDone() {
    ++done_;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The last frame skips the wait, so the full count is drawn.
    if (done_ < total_ && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Without a newline, each redraw overwrites the last; the escape erases what a longer line
    // left.
    std::fprintf(stderr, "\r%s\033[K", progressLine(done_, total_, elapsed, 30).c_str());
}

void Progress::finish() {
    if (enabled_) std::fputs("\r\033[K", stderr);
}

}  // namespace brandolis::host
