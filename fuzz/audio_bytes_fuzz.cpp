// SPDX-License-Identifier: MIT
// Fuzzes the sound reader that render and play use for the files libsndfile
// does not read: arbitrary bytes handed to libavformat through its own I/O,
// decoded and folded to stereo. Whatever the bytes, the reader must not
// crash, leak or read out of bounds; it either refuses the input with a
// usage error or gives a clip of one or two whole channels at a real rate.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "hosts/cli/audio/libav_audio.h"
#include "hosts/common/host_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "audio fuzz: %s\n", what);
    std::abort();
}

// About 20 s of 48 kHz: enough for every path, bounded for the fuzzer's memory.
constexpr int64_t kMaxFrames = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);  // the decoders' complaints about damaged input
    using namespace brandolis::host;
    try {
        const DecodedAudio decoded = decodeAudioBytes(data, size, "input", kMaxFrames);
        const AudioClip& clip = decoded.clip;
        if (clip.channels < 1 || clip.channels > 2) fail("a clip of neither one nor two channels");
        if (clip.sampleRate < 1) fail("a clip without a rate");
        if (clip.samples.empty() || clip.samples.size() % static_cast<size_t>(clip.channels) != 0)
            fail("a clip that is not whole frames");
        if (clip.frameCount() > kMaxFrames) fail("more frames than asked for");
    } catch (const UsageError&) {
        // refused: no sound in it that can be decoded
    }
    return 0;
}
