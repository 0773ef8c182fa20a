// SPDX-License-Identifier: MIT
// The watchdog behind endProcessAfter.
#include "hosts/cli/exit_deadline.h"

#include <unistd.h>

#include <thread>

namespace brandolis::host {

void endProcessAfter(std::chrono::milliseconds deadline, int exitCode) {
    std::thread([deadline, exitCode] {
        std::this_thread::sleep_for(deadline);
        _exit(exitCode);
    }).detach();
}

}  // namespace brandolis::host
