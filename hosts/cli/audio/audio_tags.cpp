// SPDX-License-Identifier: MIT
// Reading a sound file's tags with libavformat.
#include "hosts/cli/audio/audio_tags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>

#include "hosts/cli/quiet_stderr.h"

namespace brandolis::host {

namespace {

// A tag of the file, or else of its sound stream (where Ogg keeps them).
std::string tag(const AVFormatContext* format, int stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0);
    if ((entry == nullptr || *entry->value == '\0') && stream >= 0)
        entry = av_dict_get(format->streams[stream]->metadata, key, nullptr, 0);
    return entry != nullptr ? entry->value : "";
}

}  // namespace

std::string titleFromTags(const std::string& path) {
    std::string artist;
    std::string title;
    {
        const QuietStderr quiet;  // a file render reads anyway says what is wrong with it
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(format, nullptr);
            const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            artist = tag(format, stream, "artist");
            title = tag(format, stream, "title");
            avformat_close_input(&format);
        }
    }
    if (title.empty()) return std::filesystem::path(path).stem().string();
    return artist.empty() ? title : artist + " \u2013 " + title;
}

}  // namespace brandolis::host
