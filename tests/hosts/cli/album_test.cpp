// SPDX-License-Identifier: MIT
// `brandolis render a.wav b.m4a … -o DIR/`: a video of each input, a failed
// one reported while the others go on, nothing partial left, and a signal
// that ends the album ending its renders too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host_test_support.h"
#include "hosts/cli/album_command.h"

namespace brandolis::host::testing {
namespace {

// Drives the album command in three ways: two tests run the built host to its end and look at its
// messages and files, one forks it so that it can be signalled while it renders, and the last
// calls planAlbum directly. The tests that start a process each work in a ScratchDirectory of
// their own, so directory listings there show exactly what the album left. Frame counts come from
// ffprobe, run through the shell, and the one test that needs them is skipped where the program is
// missing.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Decodes the first video stream to count its frames rather than trusting the container's header.
// The bare number comes back without its newline, so it compares directly with "30"; if ffprobe
// cannot start or prints nothing the result is empty and matches no count. The path stands in
// single quotes and must hold none itself.
std::string probeFrames(const std::string& path) {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                        "-of default=nw=1:nk=1 '" +
                        path + "'")
                           .c_str(),
                       "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST(Album, OneBadFileIsReportedAndTheOthersWritten) {
    if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
    ScratchDirectory scratch;
    fs::create_directory(scratch / "songs");
    // 1.2 s and 0.6 s at 25 fps: 30 and 15 frames.
    writeSound(scratch / "songs/first.wav", sine(-6, 440, 44100, 52920, 2), 44100, 2);
    writeSound(scratch / "songs/third.flac", sine(-6, 880, 48000, 28800, 1), 48000, 1,
               SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Listed between two good inputs, so one of them still follows the failure.
    writeFile(scratch / "songs/second.wav", "not a sound\n");
    const RunResult result =
        runHost(scratch, {"render", scratch / "songs/first.wav", scratch / "songs/second.wav",
                          scratch / "songs/third.flac", "-o", scratch / "videos/", "--size", "64x48", "-j", "2"});
    EXPECT_EQ(result.exitCode, 1) << "one failed: " << result.err;
    // The closing "brandolis: 2 of 3" line has no bracket and is not counted.
    EXPECT_EQ(count(result.err, "brandolis: ["), 3u) << "a line a file: " << result.err;
    EXPECT_NE(result.err.find("second.wav failed: audio " + scratch / "songs/second.wav" + ": cannot be read"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("brandolis: 2 of 3 written in "), std::string::npos) << result.err;
    const std::vector<std::string> expected{"first.mp4", "third.mp4"};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch / "videos")) names.push_back(entry.path().filename());
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "nothing partial left";
    EXPECT_EQ(probeFrames(scratch / "videos/first.mp4"), "30");
    EXPECT_EQ(probeFrames(scratch / "videos/third.mp4"), "15");
}

TEST(Album, FormatPicksTheContainer) {
    ScratchDirectory scratch;
    writeSound(scratch / "a.wav", sine(-6, 440, 44100, 4410, 1), 44100, 1);
    writeSound(scratch / "b.wav", sine(-6, 440, 44100, 4410, 1), 44100, 1);
    const RunResult result = runHost(scratch, {"render", scratch / "a.wav", scratch / "b.wav", "-o", scratch / "out/",
                                               "--format", "webm", "--size", "32x24"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(scratch / "out/a.webm"));
    EXPECT_TRUE(fs::is_regular_file(scratch / "out/b.webm"));
    // The content is checked as well as the name, since an extension alone would not show which
    // container was written.
    EXPECT_EQ(readFile(scratch / "out/a.webm").substr(0, 4), "\x1A\x45\xDF\xA3") << "a Matroska file";
}

// Up to 30 s: a loaded machine or a sanitizer build can take seconds to start.
bool waitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 3000; ++i) {
        if (ready()) return true;
        usleep(10000);
    }
    return false;
}

// A directory that cannot be opened counts as empty instead of throwing, which matters while
// another process is changing it.
size_t entries(const std::string& directory) {
    std::error_code error;
    size_t found = 0;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) ++found;
    return found;
}

TEST(Album, SignalEndsEveryRenderLeavingNothing) {
    ScratchDirectory scratch;
    writeSound(scratch / "a.wav", sine(-6, 440, 44100, 4410, 1), 44100, 1);
    writeSound(scratch / "b.wav", sine(-6, 440, 44100, 4410, 1), 44100, 1);
    fs::create_directory(scratch / "out");
    // Forked here because the test needs the process id while the album is still running. The
    // sounds last 0.1 s, but 600 seconds are asked for, so the renders are still busy when the
    // signal comes.
    const pid_t album = fork();
    if (album == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // An ignored signal stays ignored across execl, so the default is restored first.
        std::signal(SIGTERM, SIG_DFL);
        // The alarm outlives execl: an album that SIGTERM does not end gets SIGALRM after 60 s, so
        // waitpid below is not left waiting on it.
        alarm(60);
        const std::string a = scratch / "a.wav";
        const std::string b = scratch / "b.wav";
        const std::string out = scratch / "out/";
        execl(BRANDOLIS_HOST_PATH, BRANDOLIS_HOST_PATH, "render", a.c_str(), b.c_str(), "-o", out.c_str(), "--seconds",
              "600", "--size", "64x48", "-j", "2", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit keeps the child from running the test program's exit
        // handlers.
        _exit(127);
    }
    // Both renders have their partial files.
    const bool started = waitUntil([&] { return entries(scratch / "out") == 2; });
    // Sent even if the renders never started, and the expectations wait until the child is reaped.
    kill(album, SIGTERM);
    int status = 0;
    waitpid(album, &status, 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Looked at once, without polling: the files must be gone by the time the album itself has
    // ended.
    EXPECT_EQ(entries(scratch / "out"), 0u) << "the renders' partial files are gone with them";
}

struct PlanCase {
    size_t inputs;
    std::optional<int32_t> jobs;
    unsigned cores;
    AlbumPlan plan;
};

TEST(Album, RendersAtATimeShareTheCores) {
    // For 9 inputs on 16 cores, 8 at a time would need two rounds and so do 5, which leaves 16 / 5
    // = 3 threads each.
    const PlanCase cases[] = {
        {8, std::nullopt, 16, {8, 2}},  // half the cores' worth of renders, two encoder threads each
        {8, std::nullopt, 15, {4, 3}},  // two even rounds rather than 7 and then one alone
        {9, std::nullopt, 16, {5, 3}},  // 5 and 4, not 8 and 1
        {8, std::nullopt, 2, {1, 0}},   // one at a time: the encoder's own choice
        {3, std::nullopt, 16, {3, 5}},  // no more renders than inputs
        {8, 4, 2, {4, 1}},              // as many as asked, an encoder thread each at least
        {8, std::nullopt, 0, {1, 0}},   // cores unknown
    };
    for (const PlanCase& c : cases) {
        const AlbumPlan plan = planAlbum(c.inputs, c.jobs, c.cores);
        EXPECT_EQ(plan.jobs, c.plan.jobs) << c.inputs << " inputs on " << c.cores << " cores";
        EXPECT_EQ(plan.encoderThreads, c.plan.encoderThreads) << c.inputs << " inputs on " << c.cores << " cores";
    }
}

}  // namespace
}  // namespace brandolis::host::testing
