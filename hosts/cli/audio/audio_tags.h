// SPDX-License-Identifier: MIT
// What a sound file's tags call it, for the title over its video.
#pragma once

#include <string>

namespace brandolis::host {

// "Artist – Title" from the file's tags (ID3, MP4, Vorbis comments, as
// libavformat reads them), the title alone without an artist, and the file's
// name without its extension when it has no title.
std::string titleFromTags(const std::string& path);

}  // namespace brandolis::host
