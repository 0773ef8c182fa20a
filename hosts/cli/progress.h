// SPDX-License-Identifier: MIT
// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brandolis::host {

class Progress {
public:
    explicit Progress(int64_t total);
    // After each frame; redraws at most a few times a second.
    void frameDone();
    // Clears the line.
    void finish();

private:
    int64_t total_;
    int64_t done_ = 0;
    bool enabled_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

// The bar's text for done of total frames after elapsed seconds, width
// columns of bar.
std::string progressLine(int64_t done, int64_t total, double elapsedSeconds, int width);

}  // namespace brandolis::host
