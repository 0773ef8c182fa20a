// SPDX-License-Identifier: MIT
// What the host tests share: a scratch directory, running the built program,
// and reading back what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "sine.h"

namespace brandolis::host::testing {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "brandolis-host-test-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the writable buffer of pattern, and
        // pattern holds the real name only afterwards. Failure throws because a constructor cannot
        // use the ASSERT macros.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // With an error_code, remove_all reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // One object owns the directory: a copy would delete it while the other was still in use.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        // Bare names, subdirectories included but not entered. The iterator's order is
        // unspecified, so only the sort lets a test compare against a fixed list.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    fs::path path_;
};

// A path that cannot be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    // Earlier contents are replaced. The temporary stream closes at the end of the statement, so
    // the bytes are out of its buffer before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the built brandolis with args, its output caught in files under scratch;
// env adds to (or, with an empty value, removes from) the environment.
inline RunResult runHost(const ScratchDirectory& scratch, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}) {
    // The two output files lie beside the scratch directory, not in it, so names() never lists
    // them: for a directory ending in -ab12cd they end in -ab12cd.out and -ab12cd.err.
    const std::string outPath = (scratch.path().parent_path() / (scratch.path().filename().string() + ".out")).string();
    const std::string errPath = (scratch.path().parent_path() / (scratch.path().filename().string() + ".err")).string();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // This runs in the child only, so the test process keeps its own environment for later
        // runs.
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // execv takes non-const pointers but does not write through them. They point into args,
        // and the list must end in a null pointer.
        std::vector<char*> argv{const_cast<char*>(BRANDOLIS_HOST_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(BRANDOLIS_HOST_PATH, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    int status = 0;
    // Waiting comes before reading, so both files hold all that the child wrote.
    waitpid(child, &status, 0);
    // A child killed by a signal reports 128 plus its number, as shells do: signal 11 gives 139,
    // distinct from a plain failure with 1.
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(outPath),
                     readFile(errPath)};
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

// A decoded GIF: every frame as 0x00RRGGBB pixels, and each frame's delay.
struct DecodedGif {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint32_t>> frames;
    // In hundredths of a second, the unit of the format; entry i belongs to frames[i].
    std::vector<int> delays;
};

// Failures are recorded without stopping the test, and the result then has no frames and zero
// sizes.
inline DecodedGif decodeGif(const std::string& path) {
    DecodedGif decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " as a GIF: " << GifErrorString(error);
        return decoded;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "cannot decode " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return decoded;
    }
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // A frame's own colour table takes precedence over the one shared by the file.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        std::vector<uint32_t> pixels;
        // The size is the frame's own rectangle, not the screen's: frames are not laid over each
        // other, so a partial one gives fewer than width × height pixels.
        for (int p = 0; p < image.ImageDesc.Width * image.ImageDesc.Height; ++p) {
            const GifColorType c = map->Colors[image.RasterBits[p]];
            pixels.push_back(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
        }
        decoded.frames.push_back(std::move(pixels));
        // A frame with no graphics control block keeps a delay of 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        decoded.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

inline DecodedPng decodePng(const std::string& path) {
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot open " << path << " as a PNG: " << image.message;
        return decoded;
    }
    // The format must be set between the two read calls: it fixes the three bytes a pixel that
    // PNG_IMAGE_SIZE counts and the second call writes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
        return decoded;
    }
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    // Bytes 255, 128, 0 become 0xFF8000, the same layout as decodeGif gives, so pixels from both
    // compare directly.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        decoded.pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return decoded;
}

// The top byte is ignored, so 0xFF000000 counts as black; so does an empty picture.
inline bool allBlack(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFF) != 0) return false;
    return true;
}

// Writes interleaved samples as a sound file of the given libsndfile format.
inline void writeSound(const std::string& path, const std::vector<float>& samples, int32_t rate, int32_t channels,
                       int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this function, so the calling test carries on after the failure.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, not samples: 2000 samples in 2 channels are 1000 frames.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

}  // namespace brandolis::host::testing
