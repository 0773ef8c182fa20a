// The live window: SDL plays the audio, each frame takes its levels from what
// is being heard, and the module draws into a streaming texture that SDL
// scales smoothly to the window.
#include "hosts/cli/play_command.h"

#include <SDL.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "hosts/cli/arguments.h"
#include "hosts/cli/audio/audio_devices.h"
#include "hosts/cli/audio/audio_feed.h"
#include "hosts/cli/audio/audio_file.h"
#include "hosts/cli/audio/builtin_beat.h"
#include "hosts/cli/colour_cycle.h"
#include "hosts/cli/exit_deadline.h"
#include "hosts/cli/module_path.h"
#include "hosts/cli/quiet_stderr.h"
#include "hosts/cli/signal_cleanup.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"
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
    return options;
}

// How long a finished session may take to let go of the audio device and the
// window before the process is ended regardless.
constexpr std::chrono::milliseconds kExitDeadline{250};

// The frame rate of a loop that vsync does not hold.
constexpr int32_t kUnheldFps = 60;

struct SdlSession {
    explicit SdlSession(Uint32 flags) {
        if (SDL_Init(flags) != 0) throw HostFailure(std::string("SDL: ") + SDL_GetError());
    }
    ~SdlSession() { SDL_Quit(); }
};

template <typename T, void (*Destroy)(T*)>
struct SdlDeleter {
    void operator()(T* object) const { Destroy(object); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;

// SDL falls back to a video driver without a screen when it finds no display;
// a window there is never seen, so that is an error unless asked for.
void requireDisplay() {
    const std::string current = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((current == "offscreen" || current == "dummy") && (asked == nullptr || std::strstr(asked, current.c_str()) == nullptr))
        throw HostFailure("no display to open a window on (SDL found only its \"" + current +
                          "\" video driver); run play in a desktop session, or set DISPLAY or WAYLAND_DISPLAY");
}

// The audio device in use. After it is lost, a clip's place is kept by the
// clock, so the picture goes on in time without sound.
struct AudioLink {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec have{};
    std::string name;
    bool lost = false;
    int64_t positionAtLoss = 0;
    Uint64 lostAt = 0;
};

void SDLCALL playbackCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<PlaybackFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->clip->channels;
    fillPlayback(*feed, reinterpret_cast<float*>(stream), bytes / frameBytes);
}

void SDLCALL captureCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<CaptureFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->deviceChannels;
    feed->push(reinterpret_cast<const float*>(stream), bytes / frameBytes);
}

// What to add when no device opens: the likely reason, if we know it.
std::string whyNoDevice(const AudioDriver& driver) {
    return driver.soundServerFound ? "" : " (no sound server answered: neither PulseAudio nor PipeWire is running)";
}

void openPlayback(PlaybackFeed& feed, AudioLink& link, const AudioDriver& driver) {
    SDL_AudioSpec want{};
    want.freq = feed.clip->sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(feed.clip->channels);
    want.samples = 1024;
    want.callback = playbackCallback;
    want.userdata = &feed;
    {
        QuietStderr quiet;
        link.id = SDL_OpenAudioDevice(nullptr, 0, &want, &link.have, 0);
    }
    if (link.id == 0)
        throw HostFailure(std::string("cannot open the audio output: ") + SDL_GetError() + whyNoDevice(driver));
    link.name = defaultDeviceName(false);
}

// Opens device (none: the default input); false when it cannot be had.
bool openCapture(const std::optional<std::string>& device, CaptureFeed& feed, AudioLink& link) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = captureCallback;
    want.userdata = &feed;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = 0;
    {
        QuietStderr quiet;
        id = SDL_OpenAudioDevice(device ? device->c_str() : nullptr, 1, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
    if (id == 0) return false;
    if (link.id != 0) SDL_CloseAudioDevice(link.id);
    link.id = id;
    link.have = have;
    link.lost = false;
    link.name = device ? *device : defaultDeviceName(true);
    feed.reset(have.channels, 8192);
    return true;
}

// Copies rows between two pixel areas of the same size and their own pitches.
void copyArea(const uint32_t* from, int32_t fromPitch, uint32_t* to, int32_t toPitch, int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * toPitch, from + static_cast<std::ptrdiff_t>(row) * fromPitch,
                    static_cast<size_t>(width) * sizeof(uint32_t));
}

}  // namespace

int32_t automaticScale(AreaSize window) {
    int32_t scale = 1;
    while (scale < kMaxScale) {
        const AreaSize area = moduleArea(window, scale);
        if (int64_t{area.width} * area.height <= kFullDepthPixels) break;
        ++scale;
    }
    return scale;
}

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

    // What mixers show for our stream.
    SDL_SetHint(SDL_HINT_APP_NAME, "Brandolis");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Brandolis");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, clip ? clip->name.c_str() : "Brandolis listening");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Music");  // SDL's PipeWire driver
    setenv("PULSE_PROP", "media.role=music", 0);              // PulseAudio, where SDL sets no role
    // Probing for Wayland prints its complaints itself; SDL's error says enough.
    const auto sdl = [] {
        QuietStderr quiet;
        return std::make_unique<SdlSession>(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }();
    requireDisplay();
    const AudioDriver driver = startAudio();

    // The capture device is chosen (a name may be refused) before the window
    // opens, and the device is opened last, so that nothing can fail between
    // opening it and the loop whose end closes it within a deadline.
    std::optional<CaptureChoice> choice;
    if (!clip) choice = chooseCaptureDevice(captureDevices(), options.captureDevice);

    Uint32 windowFlags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowPtr window(SDL_CreateWindow("Brandolis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.size.width,
                                      options.size.height, windowFlags));
    if (!window) throw HostFailure(std::string("cannot open a window: ") + SDL_GetError());
    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) throw HostFailure(std::string("cannot draw into the window: ") + SDL_GetError());

    // SDL turns SIGINT and SIGTERM into a quit, whose way out removes the
    // settings directory; the other signals that end a session remove it
    // on the way.
    removeRegisteredPathsOn({SIGHUP, SIGQUIT, SIGPIPE});
    std::optional<RemovedOnSignal> settingsCleanup;  // outlives settings, so nothing escapes between them
    std::optional<TemporarySettings> settings;
    {
        const SignalsHeld held;
        settings.emplace();
        settingsCleanup.emplace("play", std::vector<std::string>{settings->file, settings->directory});
    }
    const std::vector<NamedColour> colours = colourCycle(options.colour);
    size_t colourIndex = 0;
    module.record->start();
    settings->apply(module, colours[colourIndex].colour);

    PlaybackFeed playback;
    CaptureFeed capture;
    AudioLink audio;
    std::optional<std::string> captureName;
    if (clip) {
        playback.clip = &*clip;
        openPlayback(playback, audio, driver);
    } else {
        captureName = choice->device;
        if (!openCapture(captureName, capture, audio))
            throw HostFailure(std::string("cannot open the capture device: ") + SDL_GetError() + whyNoDevice(driver));
        std::fprintf(stderr, "brandolis: listening to %s\n", audio.name.c_str());
        if (!choice->note.empty()) std::fprintf(stderr, "brandolis: %s\n", choice->note.c_str());
    }

    TexturePtr texture;
    AreaSize output{0, 0};
    AreaSize area{0, 0};
    // The last picture drawn. A streaming texture's lock promises nothing about
    // what the pixels hold, but after a pause (here: the space key, a window
    // drag) the module takes the area back as its fire, so each frame starts
    // from this copy.
    std::vector<uint32_t> lastPicture;
    FrameData frameData;
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};

    bool paused = false;
    int fps = -1;  // none measured yet
    const auto updateTitle = [&] {
        std::string title = "Brandolis - ";
        if (audio.lost)
            title += (clip ? clip->name + " - " : std::string()) + "audio device lost";
        else
            title += clip ? clip->name + " on " + audio.name : "listening to " + audio.name;
        title += " - " + colours[colourIndex].name;
        if (paused) title += " - paused";
        else if (fps >= 0) title += " - " + std::to_string(fps) + " fps";
        SDL_SetWindowTitle(window.get(), title.c_str());
    };
    // Where the clip is being heard now, in audio frames.
    const auto heardPosition = [&]() -> int64_t {
        if (audio.lost)
            return audio.positionAtLoss + static_cast<int64_t>(SDL_GetTicks64() - audio.lostAt) * clip->sampleRate / 1000;
        // The window ends mid-way through what the device is playing now.
        return playback.position.load() - audio.have.samples / 2;
    };
    const auto clipFinished = [&] {
        if (clip->loops) return false;
        return audio.lost ? heardPosition() >= clip->frameCount() : playback.finished();
    };

    // From here on the device is open: a failure is reported here, so that
    // the exit below stays bounded.
    int exitCode = 0;
    try {
        updateTitle();
        SDL_PauseAudioDevice(audio.id, 0);
        bool running = true;
        int64_t framesDrawn = 0;
        int framesThisSecond = 0;
        Uint64 secondStarted = SDL_GetTicks64();
        // Frames a present does not hold back keep to this clock's times.
        FrameClock unheld{0, kUnheldFps, 1};
        while (running) {
            const Uint64 frameStarted = SDL_GetTicks64();
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) running = false;
                if (event.type == SDL_AUDIODEVICEREMOVED && event.adevice.which == audio.id && !audio.lost) {
                    if (clip) audio.positionAtLoss = heardPosition();
                    audio.lost = true;
                    audio.lostAt = SDL_GetTicks64();
                    std::fprintf(stderr, "brandolis: audio device lost: %s; %s\n", audio.name.c_str(),
                                 clip ? "the picture goes on without sound" : "waiting for it to come back (q quits)");
                    updateTitle();
                }
                if (event.type == SDL_AUDIODEVICEADDED && event.adevice.iscapture && audio.lost && !clip) {
                    const char* added = SDL_GetAudioDeviceName(static_cast<int>(event.adevice.which), 1);
                    // The device by its new name, or the default input again.
                    std::optional<std::string> device;
                    if (captureName && added != nullptr && isSameDeviceBack(added, *captureName)) device = added;
                    if ((device || !captureName) && openCapture(device, capture, audio)) {
                        std::fprintf(stderr, "brandolis: listening again to %s\n", audio.name.c_str());
                        SDL_PauseAudioDevice(audio.id, paused ? 1 : 0);
                        updateTitle();
                    }
                }
                if (event.type != SDL_KEYDOWN) continue;
                switch (event.key.keysym.sym) {
                    case SDLK_q:
                    case SDLK_ESCAPE: running = false; break;
                    case SDLK_SPACE:
                        paused = !paused;
                        SDL_PauseAudioDevice(audio.id, paused ? 1 : 0);
                        updateTitle();
                        break;
                    case SDLK_f: {
                        const bool full = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                        SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                        break;
                    }
                    case SDLK_c:
                        colourIndex = (colourIndex + 1) % colours.size();
                        settings->apply(module, colours[colourIndex].colour);
                        updateTitle();
                        break;
                    default: break;
                }
            }
            if (!running) break;
            if (clip && clipFinished()) break;

            // Minimised or hidden: nothing to draw, so wait for something to happen.
            const Uint32 windowState = SDL_GetWindowFlags(window.get());
            int outputWidth = 0;
            int outputHeight = 0;
            SDL_GetRendererOutputSize(renderer.get(), &outputWidth, &outputHeight);
            if ((windowState & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0 || outputWidth < 1 || outputHeight < 1) {
                SDL_WaitEventTimeout(nullptr, 250);
                continue;
            }

            // The module's area follows the window, at 1/scale of its size.
            if (!texture || outputWidth != output.width || outputHeight != output.height) {
                output = {outputWidth, outputHeight};
                area = moduleArea(output, options.scale ? *options.scale : automaticScale(output));
                texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                                area.width, area.height));
                if (!texture) throw HostFailure(std::string("cannot make a texture: ") + SDL_GetError());
                // Smooth when enlarged; at one texel a pixel, the plain copy is cheaper.
                if (area.width != output.width || area.height != output.height)
                    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
                lastPicture.assign(static_cast<size_t>(area.width) * area.height, 0);
            }

            if (!paused) {
                if (clip) {
                    analyser.clipLevels(*clip, heardPosition() - kAnalysisWindow / 2, first, second);
                } else if (audio.lost) {
                    first = {};
                    second = {};
                } else {
                    // Both channels from the same moment: the device waits
                    // for the two short analyses.
                    SDL_LockAudioDevice(audio.id);
                    analyser.windowLevels(
                        capture.channels,
                        [&](int32_t channel, float* out) { capture.copyLatest(channel, kAnalysisWindow, out); }, first,
                        second);
                    SDL_UnlockAudioDevice(audio.id);
                }
                frameData.setLevels(first, second);

                void* locked = nullptr;
                int pitchBytes = 0;
                if (SDL_LockTexture(texture.get(), nullptr, &locked, &pitchBytes) != 0)
                    throw HostFailure(std::string("cannot lock the texture: ") + SDL_GetError());
                auto* pixels = static_cast<uint32_t*>(locked);
                const int32_t pitch = pitchBytes / static_cast<int32_t>(sizeof(uint32_t));
                copyArea(lastPicture.data(), area.width, pixels, pitch, area.width, area.height);
                module.record->drawFrame(pixels, area.width, area.height, pitch, frameData.data());
                copyArea(pixels, pitch, lastPicture.data(), area.width, area.width, area.height);
                SDL_UnlockTexture(texture.get());
                ++framesDrawn;
                ++framesThisSecond;
            }

            SDL_RenderClear(renderer.get());
            SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
            SDL_RenderPresent(renderer.get());

            const Uint64 now = SDL_GetTicks64();
            if (now - secondStarted >= 1000) {
                fps = static_cast<int>(framesThisSecond * 1000.0 / static_cast<double>(now - secondStarted) + 0.5);
                updateTitle();
                secondStarted = now;
                framesThisSecond = 0;
            }
            if (options.maxFrames > 0 && framesDrawn >= options.maxFrames) running = false;
            // A frame done within a few milliseconds was not held by vsync
            // (there is no display refresh to wait for): such frames keep to
            // the clock, 60 a second, rather than spin. Any other frame, and a
            // frame already late, starts the clock again from now.
            const Uint64 end = SDL_GetTicks64();
            const Uint64 due = unheld.timeOf(unheld.next + 1) / 1000000;
            if (end - frameStarted < 5 && due >= end && due - end <= 1000 / kUnheldFps) {
                ++unheld.next;
                SDL_Delay(static_cast<Uint32>(due - end));
            } else {
                unheld.originTime = end * 1000000;
                unheld.next = 0;
            }
            // A paused window sleeps until something happens.
            if (paused) SDL_WaitEventTimeout(nullptr, 250);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brandolis: %s\n", error.what());
        exitCode = 1;
    }

    // The window goes at once and the settings directory is removed; then the
    // audio device is closed, which some drivers make wait on a thread that
    // never wakes (a capture from a source that never delivers data, through
    // PulseAudio), so the process ends within the deadline whatever happens.
    endProcessAfter(kExitDeadline, exitCode);
    texture.reset();
    renderer.reset();
    window.reset();
    settings.reset();
    SDL_PumpEvents();
    SDL_CloseAudioDevice(audio.id);
    return exitCode;
}

}  // namespace brandolis::host
