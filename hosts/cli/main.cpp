// SPDX-License-Identifier: MIT
// brandolis: our own host for Brandolis modules. `render` draws the fire from
// audio into files, `play` shows it live, `info` inspects a module.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hosts/cli/info_command.h"
#include "hosts/cli/output/outputs.h"
#include "hosts/cli/play_command.h"
#include "hosts/cli/render_command.h"
#include "hosts/common/host_error.h"

namespace {

// Turns the command line into one call to runRender, runPlay or runInfo and turns what they throw
// into an exit status. The usage is kept in four fixed pieces, and usage() joins them around the
// table that outputHelp builds. Usage that was asked for goes to stdout with status 0; a missing
// or unknown command goes to stderr with status 2. The commands report trouble by throwing, so the
// try block in main is where their messages are printed.
constexpr const char* kRenderUsage =
    "usage:\n"
    "  brandolis render [AUDIO] -o OUT [--size WxH] [--scale N] [--fps N] [--seconds S]\n"
    "                   [--colour R,G,B | --settings FILE] [--frame K] [--module PATH]\n"
    "                   [--background IMAGE|none] [--title TEXT|auto] [--crf N] [--video-codec NAME]\n"
    "                   [--audio-codec NAME] [--no-audio] [--delay MS] [--gain DB]\n"
    "      no AUDIO: a built-in beat. OUT's extension picks what is written:\n";

constexpr const char* kAlbumUsage =
    "  brandolis render AUDIO... -o DIR/ [--format mp4|mov|mkv|webm] [-j N] [options]\n"
    "      a video of each AUDIO in DIR, named after it (mp4 unless --format says),\n"
    "      N at a time (up to half the cores, in even rounds, unless given); exit 1\n"
    "      when any failed\n";

constexpr const char* kRenderNotes =
    "      --background: a picture behind the fire, scaled to cover the frame;\n"
    "      without it the audio file's own cover, if any; none for black\n"
    "      --title TEXT: a line of text over the fire; auto: \"Artist \u2013 Title\" from the tags\n";

constexpr const char* kUsageRest =
    "  brandolis play [AUDIO | --capture [DEVICE]] [--size WxH] [--scale N] [--fullscreen]\n"
    "                 [--colour R,G,B] [--module PATH] [--fps N] [--delay MS] [--gain DB]\n"
    "      --capture alone: what the default output plays (its monitor)\n"
    "  brandolis play --list-devices\n"
    "      keys: space pause, f fullscreen, c next colour, q or Esc quit\n"
    "  --scale N: the module draws WxH divided by N, scaled up smoothly\n"
    "      (unless given, by the picture's size: 1 up to 320x240, 6 at 1920x1080)\n"
    "  --delay MS: the fire that much after the sound (-5000 to 5000; below 0, before\n"
    "      it, which play allows only for a file); --gain DB: -30 to +30 on the levels\n"
    "  --fps N (play): frames a second, 1 to 240; the display's refresh unless given\n"
    "  brandolis info [--module PATH]\n"
    "  brandolis --version\n"
    "\n"
    "The module is the brandolis.so built or installed beside this program unless\n"
    "--module names another.\n";

// The usage: render's outputs from their table, between the fixed parts.
std::string usage() {
    // The order matters and is not the order of the declarations: kRenderUsage ends in a colon
    // that the output table has to follow, and the notes on render's options come before the album
    // form.
    return std::string(kRenderUsage) + brandolis::host::outputHelp() + kRenderNotes + kAlbumUsage + kUsageRest;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brandolis::host;
    // argv[1] is read below and the argument list starts at argv + 2, so both need argc to be at
    // least 2.
    if (argc < 2) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--version") {  // the release's number; the record's version is the interface's
        std::puts("brandolis " BRANDOLIS_VERSION);
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    // The scan comes before the dispatch, so a help flag anywhere wins over running the command.
    // That holds even where it stands as another option's value, or after an unknown command: both
    // print the usage and return 0.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {  // `brandolis render --help` and the like
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
    }
    try {
        if (command == "render") return runRender(args);
        if (command == "play") return runPlay(args);
        if (command == "info") return runInfo(args);
        if (command == "help" || command == "--help" || command == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        // The command and the usage are passed as %s arguments, so a percent sign in either is
        // printed as it stands.
        std::fprintf(stderr, "brandolis: unknown command %s\n\n%s", command.c_str(), usage().c_str());
        return 2;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "brandolis: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brandolis: %s\n", error.what());
        return 1;
    }
}
