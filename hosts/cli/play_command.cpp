// SPDX-License-Identifier: MIT
// The live window: the audio heard (a file through SDL, or a capture) gives
// each frame its levels, the module draws into a texture SDL scales to the
// window, and the loop keeps each frame to its moment.
#include "hosts/cli/play_command.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "hosts/cli/arguments.h"
#include "hosts/cli/audio/audio_devices.h"
#include "hosts/cli/audio/audio_file.h"
#include "hosts/cli/audio/builtin_beat.h"
#include "hosts/cli/audio/live_audio.h"
#include "hosts/cli/colour_cycle.h"
#include "hosts/cli/exit_deadline.h"
#include "hosts/cli/frame_pacing.h"
#include "hosts/cli/module_path.h"
#include "hosts/cli/play_window.h"
#include "hosts/cli/quiet_stderr.h"
#include "hosts/cli/signal_cleanup.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/host_error.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"

namespace brandolis::host {

namespace {

// The drawing options' size is the window's; without --scale the scale
// follows the window (automaticScale).
struct PlayOptions : DrawingOptions {
    PlayOptions() { size = {640, 480}; }
    std::optional<std::string> audio;
    bool capture = false;
    std::optional<std::string> captureDevice;
    bool listDevices = false;
    bool fullscreen = false;
    int32_t fps = 0;        // 0: the display's refresh
    int64_t maxFrames = 0;  // 0: until the user quits or the audio ends
};

PlayOptions parsePlayOptions(const std::vector<std::string>& args) {
    PlayOptions options;
    ArgumentCursor cursor{args};
    while (!cursor.done()) {
        const std::string word = cursor.take();
        if (takeDrawingOption(word, cursor, options)) continue;
        if (word == "--capture") {
            options.capture = true;
            options.captureDevice = cursor.takeOptionalValue();
        } else if (word == "--list-devices") {
            options.listDevices = true;
        } else if (word == "--fullscreen") {
            options.fullscreen = true;
        } else if (word == "--fps") {
            options.fps = parseFps(word, cursor.takeValue(word));
        } else if (word == "--frames") {
            // Not in the usage text: lets tests end a session by itself.
            options.maxFrames = parseFrameIndex(word, cursor.takeValue(word));
        } else if (isOption(word)) {
            throw UsageError("play: unknown option " + word);
        } else if (options.audio) {
            throw UsageError("play: one audio file at most (got " + *options.audio + " and " + word + ")");
        } else {
            options.audio = word;
        }
    }
    if (options.capture && options.audio) throw UsageError("play: --capture and an audio file exclude each other");
    if (options.capture && options.tuning.delayMs < 0)
        throw UsageError(
            "play: a negative --delay needs an audio file; a capture cannot show what it has not heard yet");
    return options;
}

// How long a finished session may take to let go of the audio device and the
// window before the process is ended regardless. A paused file's stream and
// a capture from a silent source always take it all, so it leaves room for
// the key to arrive within the quarter of a second a quit may take.
constexpr std::chrono::milliseconds kExitDeadline{150};

// How long a loop with nothing to draw (paused, minimised) sleeps at most
// before it looks at the audio again.
constexpr int kIdleWaitMs = 250;

struct SdlSession {
    explicit SdlSession(Uint32 flags) {
        if (SDL_Init(flags) != 0) throw HostFailure(std::string("SDL: ") + SDL_GetError());
    }
    ~SdlSession() { SDL_Quit(); }
};

uint64_t nowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Everything one session of play holds between frames.
struct PlaySession {
    PlaySession(const PlayOptions& playOptions, const LoadedModule& loaded) : options(playOptions), module(loaded) {}

    const PlayOptions& options;
    const LoadedModule& module;
    LiveAudio audio;
    PlayView view;
    // Before the settings, so that it outlives them: a signal at any moment
    // finds their paths registered.
    std::optional<RemovedOnSignal> settingsCleanup;
    std::optional<TemporarySettings> settings;
    std::vector<NamedColour> colours;
    size_t colourIndex = 0;

    FrameData frameData;
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};

    bool running = true;
    bool paused = false;
    FramePacing pacing;
    int64_t framesDrawn = 0;
    int fps = -1;  // none measured: nothing is being drawn
    int framesThisSecond = 0;
    uint64_t secondStarted = 0;

    // For tests: each frame's time and peak level, one line a frame.
    FILE* trace = nullptr;
    uint64_t traceOrigin = 0;
};

// The trace line of the frame just drawn: milliseconds since the audio
// started, the peak level the module reduces the two arrays to, and for a
// file the moment of it being heard, in milliseconds of the file.
void traceFrame(PlaySession& session, uint64_t now) {
    int peak = 0;
    for (size_t i = 0; i < session.first.size(); ++i) peak = std::max(peak, (session.first[i] + session.second[i]) / 2);
    const LiveAudio& audio = session.audio;
    const double heard = audio.clip ? heardPosition(audio) * 1000.0 / audio.clip->sampleRate : -1.0;
    std::fprintf(session.trace, "%.3f %d %.3f\n", static_cast<double>(now - session.traceOrigin) / 1e6, peak, heard);
}

void updateTitle(PlaySession& session) {
    const LiveAudio& audio = session.audio;
    std::string title = "Brandolis - ";
    if (audio.lost)
        title += (audio.clip ? audio.clip->name + " - " : std::string()) + "audio device lost";
    else
        title += audio.clip ? audio.clip->name + " on " + audio.name : "listening to " + audio.name;
    title += " - " + session.colours[session.colourIndex].name;
    if (session.paused)
        title += " - paused";
    else if (session.fps >= 0)
        title += " - " + std::to_string(session.fps) + " fps";
    SDL_SetWindowTitle(session.view.window.get(), title.c_str());
}

void takeKey(PlaySession& session, SDL_Keycode key) {
    switch (key) {
        case SDLK_q:
        case SDLK_ESCAPE: session.running = false; break;
        case SDLK_SPACE:
            session.paused = !session.paused;
            pauseLiveAudio(session.audio, session.paused);
            session.fps = -1;
            session.pacing = FramePacing::startingAt(nowNs(), session.pacing.clock.fpsNumerator);
            updateTitle(session);
            break;
        case SDLK_f: toggleFullscreen(session.view); break;
        case SDLK_c:
            session.colourIndex = (session.colourIndex + 1) % session.colours.size();
            session.settings->apply(session.module, session.colours[session.colourIndex].colour);
            updateTitle(session);
            break;
        default: break;
    }
}

void takeEvents(PlaySession& session) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) session.running = false;
        if (takeAudioEvent(session.audio, event)) updateTitle(session);
        if (event.type == SDL_KEYDOWN) takeKey(session, event.key.keysym.sym);
    }
}

// Frames drawn in each whole second, for the title.
void countFrame(PlaySession& session, uint64_t now) {
    ++session.framesDrawn;
    ++session.framesThisSecond;
    if (now - session.secondStarted < 1000000000) return;
    session.fps =
        static_cast<int>(session.framesThisSecond * 1e9 / static_cast<double>(now - session.secondStarted) + 0.5);
    updateTitle(session);
    session.secondStarted = now;
    session.framesThisSecond = 0;
}

// Nothing is drawn (minimised, hidden, paused): the frame rate goes from the
// title, and the loop waits for something to happen.
void idle(PlaySession& session) {
    if (session.fps >= 0) {
        session.fps = -1;
        updateTitle(session);
    }
    SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
    session.framesThisSecond = 0;
    session.secondStarted = nowNs();
}

// Sleeps until the next frame is due or an event comes, whichever is first.
void waitForFrame(uint64_t waitNs) {
    const int ms = static_cast<int>(waitNs / 1000000);
    if (ms > 0)
        SDL_WaitEventTimeout(nullptr, ms);
    else
        std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
}

void drawFrame(PlaySession& session, AreaSize output) {
    fitArea(session.view, output, session.options.scale);
    liveLevels(session.audio, session.analyser, session.first, session.second);
    session.frameData.setLevels(session.first, session.second);
    drawModuleFrame(session.view, session.module, session.frameData);
    presentView(session.view);
}

void runLoop(PlaySession& session) {
    updateTitle(session);
    session.secondStarted = nowNs();
    while (session.running) {
        takeEvents(session);
        if (!session.running) break;
        if (tendLiveAudio(session.audio, SDL_GetTicks64())) updateTitle(session);
        if (session.audio.clip && clipFinished(session.audio)) break;

        const AreaSize output = drawableSize(session.view);
        if (output.width == 0) {
            idle(session);
            continue;
        }
        if (session.paused) {
            // The last frame again, scaled to the window as it is now: a
            // resize or full screen while paused shows the picture, not black.
            presentView(session.view);
            idle(session);
            continue;
        }
        const uint64_t wait = session.pacing.waitFrom(nowNs());
        if (wait > 0) {
            waitForFrame(wait);
            continue;
        }
        session.pacing.frameDrawn(nowNs());
        drawFrame(session, output);
        const uint64_t drawn = nowNs();
        if (session.trace != nullptr) traceFrame(session, drawn);
        countFrame(session, drawn);
        if (session.options.maxFrames > 0 && session.framesDrawn >= session.options.maxFrames) session.running = false;
    }
}

// What mixers show for our stream.
void nameTheStream(const std::optional<AudioClip>& clip) {
    SDL_SetHint(SDL_HINT_APP_NAME, "Brandolis");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Brandolis");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, clip ? clip->name.c_str() : "Brandolis listening");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Music");  // SDL's PipeWire driver
    setenv("PULSE_PROP", "media.role=music", 0);              // PulseAudio, where SDL sets no role
}

}  // namespace

int runPlay(const std::vector<std::string>& args) {
    const PlayOptions options = parsePlayOptions(args);
    if (options.listDevices) {
        SdlSession sdl(0);
        printDeviceList(startAudio());
        return 0;
    }

    // Everything the user named is checked before any window opens.
    std::optional<AudioClip> clip;
    if (!options.capture) clip = options.audio ? loadAudioClip(*options.audio) : makeBuiltinBeat();
    const LoadedModule module = loadModule(options.modulePath ? *options.modulePath : defaultModulePath());

    nameTheStream(clip);
    // Probing for Wayland prints its complaints itself; SDL's error says enough.
    const auto sdl = [] {
        QuietStderr quiet;
        return std::make_unique<SdlSession>(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }();
    requireDisplay();

    PlaySession session{options, module};
    LiveAudio& audio = session.audio;
    audio.driver = startAudio();
    audio.clip = clip ? &*clip : nullptr;
    audio.delayMs = options.tuning.delayMs;
    session.analyser.setGain(options.tuning.gainDb);
    // The capture device is chosen (a name may be refused) before the window
    // opens, and the device is opened last, so that nothing can fail between
    // opening it and the loop whose end closes it within a deadline.
    std::string choiceNote;
    watchSoundServer(audio);
    if (!clip) {
        const CaptureChoice choice = chooseCaptureDevice(liveCaptureDevices(audio), options.captureDevice);
        audio.captureName = choice.device;
        audio.followDefault = choice.device && !(options.captureDevice && !options.captureDevice->empty());
        choiceNote = choice.note;
    }

    session.view = openPlayView(options.size, options.fullscreen);
    session.pacing = FramePacing::startingAt(nowNs(), pacedFps(options.fps, displayRefresh(session.view)));
    // SDL turns SIGINT and SIGTERM into a quit, whose way out removes the
    // settings directory; the other signals that end a session remove it
    // on the way.
    removeRegisteredPathsOn({SIGHUP, SIGQUIT, SIGPIPE});
    {
        const SignalsHeld held;
        session.settings.emplace();
        session.settingsCleanup.emplace("play",
                                        std::vector<std::string>{session.settings->file, session.settings->directory});
    }
    session.colours = colourCycle(options.colour);
    module.record->start();
    session.settings->apply(module, session.colours[session.colourIndex].colour);
    if (const char* trace = std::getenv("BRANDOLIS_PLAY_TRACE")) {
        session.trace = std::fopen(trace, "w");
        if (session.trace == nullptr) throw HostFailure(std::string("cannot write the trace ") + trace);
        setvbuf(session.trace, nullptr, _IOLBF, 0);
    }
    startLiveAudio(audio);
    session.traceOrigin = nowNs();
    if (!choiceNote.empty()) std::fprintf(stderr, "brandolis: %s\n", choiceNote.c_str());
    if (std::getenv("BRANDOLIS_PLAY_VERBOSE") != nullptr)
        std::fprintf(stderr, "brandolis: renderer %s, %d frames a second\n", session.view.rendererName.c_str(),
                     session.pacing.clock.fpsNumerator);

    // From here on the device is open: a failure is reported here, so that
    // the exit below stays bounded.
    int exitCode = 0;
    try {
        runLoop(session);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brandolis: %s\n", error.what());
        exitCode = 1;
    }

    // The window goes at once and the settings directory is removed; then the
    // audio device is closed, which some drivers make wait on a thread that
    // never wakes (a capture from a source that never delivers data, through
    // PulseAudio), so the process ends within the deadline whatever happens.
    endProcessAfter(kExitDeadline, exitCode);
    session.view = PlayView{};
    session.settings.reset();
    SDL_PumpEvents();
    audio.watch.reset();
    closeLiveAudio(audio);
    return exitCode;
}

}  // namespace brandolis::host
