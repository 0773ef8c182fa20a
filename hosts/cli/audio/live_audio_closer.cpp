// SPDX-License-Identifier: MIT
// The closer's thread: one close at a time, off the picture's path.
#include "hosts/cli/audio/live_audio_closer.h"

namespace brandolis::host {

DeviceCloser::~DeviceCloser() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DeviceCloser::close(SDL_AudioDeviceID id) {
    if (id == 0) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(id);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void DeviceCloser::waitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !closing_; });
}

void DeviceCloser::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Stopping still closes what was handed over: nothing else will.
        if (waiting_.empty()) return;
        const SDL_AudioDeviceID id = waiting_.front();
        waiting_.pop_front();
        closing_ = true;
        lock.unlock();
        SDL_CloseAudioDevice(id);
        lock.lock();
        closing_ = false;
        changed_.notify_all();
    }
}

}  // namespace brandolis::host
