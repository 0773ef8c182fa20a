// SPDX-License-Identifier: MIT
// The table of render's outputs.
#include "hosts/cli/output/outputs.h"

#include <array>

namespace brandolis::host {

namespace {

// One entry a line, as written, and no semicolons: the manual page's list of
// outputs is read from these lines when the program is built
// (hosts/cli/CMakeLists.txt).
constexpr std::array kOutputs = {
    OutputType{".mp4", OutputKind::Video, "a video with the sound: H.264 and AAC, for video sites"},
    OutputType{".mov", OutputKind::Video, "the same streams in QuickTime's container"},
    OutputType{".mkv", OutputKind::Video, "H.264 with the source's sound kept losslessly or as it came"},
    OutputType{".webm", OutputKind::Video, "VP9 and Opus, for web pages"},
    OutputType{".gif", OutputKind::Gif, "an animated GIF, looping"},
    OutputType{".png", OutputKind::Png, "one frame: the last, or frame K (from 0) with --frame K"},
    OutputType{".y4m", OutputKind::Y4m, "a YUV4MPEG2 stream, 4:2:0, for ffmpeg and mpv (- writes it to stdout)"},
};

}  // namespace

std::span<const OutputType> outputTypes() { return kOutputs; }

const OutputType* outputTypeOf(const std::string& extension) {
    for (const OutputType& type : kOutputs)
        if (extension == type.extension) return &type;
    return nullptr;
}

std::string outputExtensions() {
    std::string list;
    for (const OutputType& type : kOutputs) list += std::string(list.empty() ? "" : ", ") + type.extension;
    return list;
}

std::string outputHelp() {
    std::string text;
    for (const OutputType& type : kOutputs) {
        std::string extension = type.extension;
        extension.resize(7, ' ');
        text += "      " + extension + type.help + "\n";
    }
    return text;
}

}  // namespace brandolis::host
