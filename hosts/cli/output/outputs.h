// SPDX-License-Identifier: MIT
// The files render writes, in one table: each extension, the writer it
// means, and the words the help and the manual page give it.
#pragma once

#include <span>
#include <string>

namespace brandolis::host {

enum class OutputKind { Gif, Png, Y4m, Video };

struct OutputType {
    const char* extension;  // ".mp4", lower case
    OutputKind kind;        // Video: the container is videoContainerOf(extension)
    const char* help;       // what it holds, for the usage and the manual page
};

// Every type, in the order the help lists them.
std::span<const OutputType> outputTypes();

// The type of a lower-case extension; nullptr when render writes no such file.
const OutputType* outputTypeOf(const std::string& extension);

// ".mp4, .mov, .mkv, .webm, .gif, .png, .y4m", for messages.
std::string outputExtensions();

// One line a type, "      .mp4   a video with ...", for the usage.
std::string outputHelp();

}  // namespace brandolis::host
