// SPDX-License-Identifier: MIT
// FFmpeg's words for one of its error codes, for our messages.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace brandolis::host {

inline std::string libavErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace brandolis::host
