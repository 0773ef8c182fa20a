// SPDX-License-Identifier: MIT
// Closes a live window's retired audio devices on a thread of its own, so
// that the picture never waits for a close.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace brandolis::host {

// SDL's close of a capture waits for the device's thread, and that thread
// waits for the device's next block of sound: on a PulseAudio monitor that
// hears nothing, over half a second. The devices handed here are closed one
// after another, in the order given, on the closer's thread.
class DeviceCloser {
public:
    DeviceCloser() = default;
    DeviceCloser(const DeviceCloser&) = delete;
    DeviceCloser& operator=(const DeviceCloser&) = delete;
    // Closes what is still waiting, then stops its thread.
    ~DeviceCloser();

    // Closes id soon and returns at once. A device whose callback must not
    // run again meanwhile is paused first.
    void close(SDL_AudioDeviceID id);

    // Returns once every device handed over is closed: before SDL's audio
    // stops, which closes every device itself.
    void waitForAll();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SDL_AudioDeviceID> waiting_;
    bool closing_ = false;  // the thread is in a close
    bool stopping_ = false;
    std::thread thread_;  // started with the first close
};

}  // namespace brandolis::host
