// SPDX-License-Identifier: MIT
// Keeps what libraries print to the terminal on their own (the ALSA library's
// complaints when no sound server runs) off it while a call is made.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace brandolis::host {

// While this lives, file descriptor 2 goes to /dev/null; our own messages wait
// until it is gone.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace brandolis::host
