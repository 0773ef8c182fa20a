// SPDX-License-Identifier: MIT
// Wrong arguments and bad files: a message naming the problem, exit code 2,
// and nothing left on disk.
#include <gtest/gtest.h>

#include "host_test_support.h"

namespace brandolis::host::testing {
namespace {

// Runs the host program once for each row of a table of wrong command lines and expects each to be
// refused cleanly. A row's arguments are adapted to a fresh scratch directory holding a few
// prepared files, the program runs there with its temporary directory inside it, and the result is
// compared with the row's message. The state of the disk is recorded after the files are prepared
// and before the program starts, so that a later comparison shows only what the program did.
struct BadCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    const char* message;            // a part of what stderr must say
};

// googletest finds this by argument-dependent lookup and uses it when it reports a parameter.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Each name becomes the end of a test's name, so it must be unique in the table and hold only
// letters, digits and underscores. Inputs such as a.wav and b.wav are not created by the test:
// their rows expect the complaint about the command line, not one about a missing file. A message
// should be long enough to tell its refusal from others, as exit code 2 is common to all rows.
const BadCase kBadCases[] = {
    {"no_command", {}, "usage"},
    {"unknown_command", {"draw"}, "unknown command draw"},
    {"missing_audio", {"render", "@/nosuch.wav", "-o", "@/out.gif"}, "nosuch.wav: no such file"},
    {"unreadable_audio", {"render", "@/garbage.wav", "-o", "@/out.gif"}, "garbage.wav: cannot be read as audio"},
    {"audio_is_a_directory", {"render", "@", "-o", "@/out.gif"}, "is a directory"},
    {"two_audio_files_into_one_file",
     {"render", "a.wav", "b.wav", "-o", "@/out.gif"},
     "2 inputs make a video each; name a directory for them, -o DIR/"},
    {"album_of_one_name_twice",
     {"render", "a/song.wav", "b/song.flac", "-o", "@/videos/"},
     "a/song.wav and b/song.flac would both be written to @/videos/song.mp4"},
    {"album_in_no_video_format",
     {"render", "a.wav", "b.wav", "-o", "@/videos/", "--format", "gif"},
     "--format gif: expected one of mp4, mov, mkv, webm"},
    {"album_with_an_option_no_render_takes",
     {"render", "a.wav", "b.wav", "-o", "@/videos/", "--frame", "3"},
     "--frame picks the one frame of a .png output"},
    {"album_directory_without_inputs", {"render", "-o", "@/videos/"}, "is for several inputs; name them"},
    {"jobs_zero", {"render", "a.wav", "b.wav", "-o", "@/videos/", "-j", "0"}, "-j 0: expected a whole number"},
    {"format_for_one_file",
     {"render", "-o", "@/out.mp4", "--format", "webm"},
     "--format and -j are for several inputs"},
    {"no_output", {"render", "--size", "32x24"}, "-o OUT"},
    {"unknown_extension", {"render", "-o", "@/out.bmp"}, "unknown type .bmp"},
    {"no_extension", {"render", "-o", "@/out"}, "unknown type (no extension)"},
    {"output_is_a_directory", {"render", "-o", "@/sub.gif"}, "is a directory"},
    {"output_directory_missing", {"render", "-o", "@/none/out.gif"}, "cannot write in"},
    {"size_zero",
     {"render", "-o", "@/out.gif", "--size", "0x240"},
     "--size 0x240: width and height must be at least 1"},
    {"size_absurd", {"render", "-o", "@/out.gif", "--size", "100000x100000"}, "--size 100000x100000: too large"},
    {"size_malformed", {"render", "-o", "@/out.gif", "--size", "big"}, "--size big: expected WIDTHxHEIGHT"},
    {"size_without_value", {"render", "-o", "@/out.gif", "--size"}, "--size needs a value"},
    {"fps_zero", {"render", "-o", "@/out.gif", "--fps", "0"}, "--fps 0"},
    {"seconds_negative", {"render", "-o", "@/out.gif", "--seconds", "-2"}, "--seconds -2"},
    {"colour_out_of_range", {"render", "-o", "@/out.gif", "--colour", "256,0,0"}, "--colour 256,0,0"},
    {"colour_and_settings",
     {"render", "-o", "@/out.gif", "--colour", "1,2,3", "--settings", "@/ok.ini"},
     "exclude each other"},
    // ok.ini lacks two keys, which a load would write back: it must not happen.
    {"settings_untouched_when_output_refused",
     {"render", "-o", "@/none/out.gif", "--settings", "@/ok.ini"},
     "cannot write in"},
    {"settings_missing", {"render", "-o", "@/out.gif", "--settings", "@/none.ini"}, "none.ini: no such file"},
    {"frame_for_a_gif", {"render", "-o", "@/out.gif", "--frame", "3"}, "--frame picks the one frame of a .png"},
    {"frame_past_the_end", {"render", "-o", "@/out.png", "--seconds", "1", "--frame", "25"}, "past the end"},
    {"unknown_option", {"render", "-o", "@/out.gif", "--bogus"}, "unknown option --bogus"},
    {"module_missing", {"render", "-o", "@/out.gif", "--module", "@/none.so"}, "none.so: no such file"},
    {"module_not_a_library", {"render", "-o", "@/out.gif", "--module", "@/ok.ini"}, "not a loadable library"},
    {"module_without_query",
     {"render", "-o", "@/out.gif", "--module", BRANDOLIS_FIXTURE_WITHOUT_QUERY},
     "not a Brandolis module (it has no QueryModule)"},
    {"module_with_null_entries",
     {"render", "-o", "@/out.gif", "--module", BRANDOLIS_FIXTURE_NULL_ENTRIES},
     "its record has no drawFrame entry point"},
    {"info_module_missing", {"info", "--module", "@/none.so"}, "none.so: no such file"},
    {"info_not_a_module", {"info", "--module", BRANDOLIS_FIXTURE_WITHOUT_QUERY}, "has no QueryModule"},
    {"info_extra_argument", {"info", "extra"}, "unexpected argument extra"},
    {"play_missing_audio", {"play", "@/nosuch.flac"}, "nosuch.flac: no such file"},
    {"play_audio_and_capture", {"play", "@/garbage.wav", "--capture"}, "exclude each other"},
    {"scale_zero", {"render", "-o", "@/out.gif", "--scale", "0"}, "--scale 0: expected a whole number from 1 to 16"},
    {"play_scale_too_large", {"play", "--scale", "17"}, "--scale 17"},
    {"play_not_a_module", {"play", "--module", BRANDOLIS_FIXTURE_NULL_ENTRIES}, "has no drawFrame"},
    {"video_encoder_missing",
     {"render", "-o", "@/out.mp4", "--video-codec", "nosuch"},
     "--video-codec nosuch: this build of libavcodec has no such video encoder; for .mp4 it has: "},
    {"video_encoder_is_audio", {"render", "-o", "@/out.mkv", "--video-codec", "flac"}, "no such video encoder"},
    {"audio_encoder_container_refuses",
     {"render", "-o", "@/out.webm", "--audio-codec", "aac"},
     "--audio-codec aac: a .webm file cannot hold it; encoders that fit: "},
    {"crf_for_an_encoder_without_it",
     {"render", "-o", "@/out.mkv", "--video-codec", "ffv1", "--crf", "20"},
     "the ffv1 encoder has no constant-quality setting"},
    {"crf_out_of_range",
     {"render", "-o", "@/out.mp4", "--crf", "64"},
     "--crf 64: expected a whole number from 0 to 63"},
    // x264 would clamp it to 51 without a word.
    {"crf_past_the_encoders_range",
     {"render", "-o", "@/out.mp4", "--crf", "60"},
     "--crf 60: the libx264 encoder takes 0 to 51"},
    {"crf_below_the_encoders_range",
     {"render", "-o", "@/out.mkv", "--video-codec", "libvpx", "--crf", "2"},
     "--crf 2: the libvpx encoder takes 4 to 63"},
    {"video_option_for_a_gif", {"render", "-o", "@/out.gif", "--no-audio"}, "--no-audio is for video outputs"},
    {"audio_codec_and_no_audio",
     {"render", "-o", "@/out.mp4", "--no-audio", "--audio-codec", "aac"},
     "exclude each other"},
    {"video_of_odd_size", {"render", "-o", "@/out.mp4", "--size", "33x24"}, "needs an even width and height"},
    {"video_directory_missing", {"render", "-o", "@/none/out.mkv"}, "cannot write in"},
    {"background_missing", {"render", "-o", "@/out.png", "--background", "@/none.png"}, "none.png: no such file"},
    {"background_not_a_picture",
     {"render", "-o", "@/out.mp4", "--background", "@/garbage.wav"},
     "background @/garbage.wav: not a picture"},
};

// Has no members, because the scratch directory is made in the test's body; each row therefore
// starts from its own files and cannot see what another row left.
class BadInput : public ::testing::TestWithParam<BadCase> {};

// The checks are EXPECT and not ASSERT, so a row with a wrong exit code still reports its message
// and any files left behind.
TEST_P(BadInput, RefusedInPlainWordsLeavingNothing) {
    ScratchDirectory scratch;
    // Serves the rows that need a file which exists but cannot be used, both as audio and as a
    // background picture.
    writeFile(scratch / "garbage.wav", "this is not audio, whatever its name says\n");
    // Also stands in as a module that is no library, so its text must be neither loadable code nor
    // a complete set of settings.
    writeFile(scratch / "ok.ini", "[Brandolis]\nRed(0-255)=10\n");
    // A directory with an accepted output extension: the refusal has to come from its being a
    // directory, not from its name.
    fs::create_directory(scratch / "sub.gif");
    fs::create_directory(scratch / "tmp");
    // Taken once all the prepared entries exist. Taken any earlier, it would make them look like
    // leftovers of the program.
    const auto before = scratch.names();

    std::vector<std::string> args;
    // Copied by value because the parameter is const and the argument may be rewritten.
    for (std::string arg : GetParam().args) {
        // Only a leading @ is replaced: with a scratch directory /tmp/x, "@/out.gif" becomes
        // "/tmp/x/out.gif" and "@" alone becomes "/tmp/x". An argument in the table must not be an
        // empty string, since front() needs a first character.
        if (arg.front() == '@') arg = scratch.path().string() + arg.substr(1);
        args.push_back(arg);
    }
    // Pointing TMPDIR into the scratch directory brings temporary files of the program to a place
    // where the test can look for them.
    const RunResult result = runHost(scratch, args, {{"TMPDIR", scratch / "tmp"}});

    EXPECT_EQ(result.exitCode, 2) << result.err;
    std::string message = GetParam().message;
    // Unlike in the arguments, the @ may stand anywhere in the message, and only the first is
    // replaced. "written to @/videos/song.mp4" is thus looked for as "written to
    // /tmp/x/videos/song.mp4". A message without @ is used as it is.
    if (const size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, scratch.path().string());
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    // The complaint belongs on stderr alone; usage text or partial output on stdout fails the row.
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(scratch.names(), before);
    // Looked at separately, so that a leftover inside tmp is found whether or not the list of
    // names reaches into subdirectories.
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
    // A list of names cannot show a changed content, so the settings are compared byte for byte.
    // This catches a load that adds missing keys before the command is refused.
    EXPECT_EQ(readFile(scratch / "ok.ini"), "[Brandolis]\nRed(0-255)=10\n");
}

// The generator replaces googletest's running numbers with the row's name, giving
// Host/BadInput.RefusedInPlainWordsLeavingNothing/size_zero. Rows can then be added or moved
// without renaming the other tests.
INSTANTIATE_TEST_SUITE_P(Host, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::host::testing
