// The live window: SDL plays the audio, each frame takes its levels from what
// is being heard, and the module draws straight into the streaming texture.
#include "host/play_command.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "host/arguments.h"
#include "host/audio_analysis.h"
#include "host/audio_feed.h"
#include "host/builtin_beat.h"
#include "host/frame_data.h"
#include "host/host_error.h"
#include "host/module_loader.h"
#include "host/settings_file.h"

namespace brandolis::host {

namespace {

// Runs a playing session from its arguments to its end. Options are parsed first, then the clip
// and module are loaded, and only then are the audio device and window opened. SDL's audio thread
// moves samples through a feed object shared with the main loop, which turns the latest ones into
// levels, has the module draw a frame from them and shows it. The callbacks reach that feed
// through a raw pointer, so it must be complete before the device is started and must outlive it.
struct PlayOptions {
    std::optional<std::string> audio;
    bool capture = false;
    std::optional<std::string> captureDevice;
    bool listDevices = false;
    AreaSize size{640, 480};
    bool fullscreen = false;
    std::optional<Colour> colour;
    std::optional<std::string> modulePath;
    int64_t maxFrames = 0;  // 0: until the user quits or the audio ends
};

// Takes the words in order; a repeated option replaces its earlier value, while a second audio
// file is an error. Malformed or unknown words end in a UsageError.
PlayOptions parsePlayOptions(const std::vector<std::string>& args) {
    PlayOptions options;
    ArgumentCursor cursor{args};
    while (!cursor.done()) {
        const std::string word = cursor.take();
        if (word == "--capture") {
            options.capture = true;
            options.captureDevice = cursor.takeOptionalValue();
        } else if (word == "--list-devices") {
            options.listDevices = true;
        } else if (word == "--size") {
            options.size = parseSize(word, cursor.takeValue(word));
        } else if (word == "--fullscreen") {
            options.fullscreen = true;
        } else if (word == "--colour" || word == "--color") {
            options.colour = parseColour(word, cursor.takeValue(word));
        } else if (word == "--module") {
            options.modulePath = cursor.takeValue(word);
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
    // Checked after the loop, since the two may come in either order.
    if (options.capture && options.audio) throw UsageError("play: --capture and an audio file exclude each other");
    return options;
}

// The presets `c` steps through; the first is the default red and orange.
constexpr std::array<Colour, 5> kPresets{{{0, 0, 0}, {40, 120, 255}, {60, 255, 60}, {200, 60, 255}, {255, 255, 255}}};

// SDL's audio subsystem must be running. SDL numbers playback as 0 and capture as 1, which the
// loop variable follows.
void listDevices() {
    for (int capture = 0; capture < 2; ++capture) {
        std::printf("%s devices:\n", capture ? "capture (with monitors)" : "playback");
        const int count = SDL_GetNumAudioDevices(capture);
        // SDL returns -1 when it cannot list the devices, so that case is reported like an empty
        // list.
        if (count <= 0) std::printf("  (none found)\n");
        for (int i = 0; i < count; ++i) std::printf("  %s\n", SDL_GetAudioDeviceName(i, capture));
    }
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The capture device whose name is wanted, or else the one whose name contains it.
std::string findCaptureDevice(const std::string& wanted) {
    const int count = SDL_GetNumAudioDevices(1);
    std::optional<std::string> partial;
    for (int i = 0; i < count; ++i) {
        const std::string name = SDL_GetAudioDeviceName(i, 1);
        if (name == wanted) return name;
        // A partial match is only remembered, so that an exact one later in the list still wins:
        // with "USB Mic Pro" before "USB Mic", asking for "USB Mic" gets the second. Among partial
        // matches the first is kept.
        if (!partial && lowered(name).find(lowered(wanted)) != std::string::npos) partial = name;
    }
    if (partial) return *partial;
    throw UsageError("play: no capture device matches \"" + wanted + "\"; see brandolis play --list-devices");
}

// The name serves for display only; the device is opened without it. SDL allocates the string, so
// it is copied and freed here, and a fixed text stands in when SDL cannot tell.
std::string defaultDeviceName(int capture) {
    char* name = nullptr;
    SDL_AudioSpec format;
    if (SDL_GetDefaultAudioInfo(&name, &format, capture) == 0 && name != nullptr) {
        std::string copy = name;
        SDL_free(name);
        return copy;
    }
    return capture ? "default input" : "default output";
}

// Called on SDL's audio thread. SDL counts in bytes and the feed in frames: for stereo floats a
// frame is 8 bytes, so 8192 bytes are 1024 frames.
void SDLCALL playbackCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<PlaybackFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->clip->channels;
    fillPlayback(*feed, reinterpret_cast<float*>(stream), bytes / frameBytes);
}

// Also on the audio thread. The frame size follows the device's channel count, which may differ
// from the two that were asked for.
void SDLCALL captureCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<CaptureFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->deviceChannels;
    feed->push(reinterpret_cast<const float*>(stream), bytes / frameBytes);
}

// Ties SDL_Quit to a scope. Objects that use SDL must be declared after the session, so that they
// are destroyed before it. If SDL_Init fails, the constructor throws and the destructor does not
// run.
struct SdlSession {
    explicit SdlSession(Uint32 flags) {
        if (SDL_Init(flags) != 0) throw HostFailure(std::string("SDL: ") + SDL_GetError());
    }
    ~SdlSession() { SDL_Quit(); }
};

// The destroy function is a template argument, so the deleter holds no data and each smart pointer
// needs no function pointer of its own.
template <typename T, void (*Destroy)(T*)>
struct SdlDeleter {
    void operator()(T* object) const { Destroy(object); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;

// Closes the device on every way out of the scope, exceptions included. An id of 0 is SDL's sign
// for no device, so an open that failed is not closed.
struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    ~AudioDevice() {
        if (id != 0) SDL_CloseAudioDevice(id);
    }
};

// Copies rows between two pixel areas of the same size and their own pitches.
void copyArea(const uint32_t* from, int32_t fromPitch, uint32_t* to, int32_t toPitch, int32_t width, int32_t height) {
    // Pitches count pixels, not bytes. Rows are copied one by one because a texture's rows may be
    // longer than the picture: with width 638 and pitch 640, two pixels at the end of each row are
    // skipped.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * toPitch, from + static_cast<std::ptrdiff_t>(row) * fromPitch,
                    static_cast<size_t>(width) * sizeof(uint32_t));
}

}  // namespace

// Returns 0 when the session ends normally; failures leave as exceptions. The order of the locals
// matters, since they are destroyed in reverse: the texture goes before the renderer, the renderer
// before the window, and the audio device before the feeds and the clip its callback reads.
int runPlay(const std::vector<std::string>& args) {
    const PlayOptions options = parsePlayOptions(args);
    // Lets a capture of "what the speakers play" pick the output's monitor.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (options.listDevices) {
        // Listing needs the audio subsystem only, so it works without a display.
        SdlSession sdl(SDL_INIT_AUDIO);
        listDevices();
        return 0;
    }

    // Everything the user named is checked before any window opens.
    std::optional<AudioClip> clip;
    // From here on, an empty clip means capture mode.
    if (!options.capture) clip = options.audio ? loadAudioClip(*options.audio) : makeBuiltinBeat();
    const LoadedModule module = loadModule(options.modulePath ? *options.modulePath : defaultModulePath());

    SdlSession sdl(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS);

    PlaybackFeed playback;
    CaptureFeed capture;
    AudioDevice device;
    std::string deviceName;
    SDL_AudioSpec have{};
    if (clip) {
        // Points into the optional itself, so clip must not be reassigned or reset while the
        // device is open.
        playback.clip = &*clip;
        SDL_AudioSpec want{};
        want.freq = clip->sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(clip->channels);
        want.samples = 1024;
        want.callback = playbackCallback;
        want.userdata = &playback;
        // The final 0 allows no changes, so SDL converts for the hardware and the callback gets
        // the clip's own rate and channels.
        device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device.id == 0) throw HostFailure(std::string("cannot open the audio output: ") + SDL_GetError());
        deviceName = defaultDeviceName(0);
    } else {
        std::optional<std::string> name;
        if (options.captureDevice) name = findCaptureDevice(*options.captureDevice);
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = captureCallback;
        want.userdata = &capture;
        device.id = SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 1, &want, &have,
                                        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device.id == 0) throw HostFailure(std::string("cannot open the capture device: ") + SDL_GetError());
        // Uses the channel count SDL granted, not the one requested. SDL opens devices paused, so
        // the callback cannot run before this.
        capture.reset(have.channels, 8192);
        deviceName = name ? *name : defaultDeviceName(1);
    }
    const std::string source = clip ? clip->name + " on " + deviceName : "listening to " + deviceName;

    Uint32 windowFlags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowPtr window(SDL_CreateWindow("Brandolis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.size.width,
                                      options.size.height, windowFlags));
    if (!window) throw HostFailure(std::string("cannot open a window: ") + SDL_GetError());
    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    // Without vsync the delay at the end of the loop sets the pace.
    if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) throw HostFailure(std::string("cannot draw into the window: ") + SDL_GetError());

    TemporarySettings settings;
    // Stays 0 even when --colour is given, so the first press of c then goes to preset 1.
    size_t preset = 0;
    module.record->start();
    settings.apply(module, options.colour.value_or(kPresets[preset]));

    TexturePtr texture;
    int32_t width = 0;
    int32_t height = 0;
    // The last picture drawn. A streaming texture's lock promises nothing about
    // what the pixels hold, but after a pause (here: the space key, a window
    // drag) the module takes the area back as its fire, so each frame starts
    // from this copy.
    std::vector<uint32_t> lastPicture;
    FrameData frameData;
    SpectrumAnalyser analyser;
    std::array<float, kAnalysisWindow> samples{};
    Levels first{};
    Levels second{};

    SDL_SetWindowTitle(window.get(), ("Brandolis - " + source).c_str());
    // Starts the callbacks, so the feed must be set up by now.
    SDL_PauseAudioDevice(device.id, 0);
    bool paused = false;
    bool running = true;
    int64_t framesDrawn = 0;
    int framesThisSecond = 0;
    Uint64 secondStarted = SDL_GetTicks64();
    while (running) {
        const Uint64 frameStarted = SDL_GetTicks64();
        SDL_Event event;
        // Empties the queue before each frame, so that keys do not lag behind the picture.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type != SDL_KEYDOWN) continue;
            switch (event.key.keysym.sym) {
                case SDLK_q:
                case SDLK_ESCAPE: running = false; break;
                case SDLK_SPACE:
                    paused = !paused;
                    // Pausing the device stops its callback, so the playing position stands still
                    // along with the picture.
                    SDL_PauseAudioDevice(device.id, paused ? 1 : 0);
                    break;
                case SDLK_f: {
                    const bool full = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    break;
                }
                case SDLK_c:
                    // Wraps round: 4 + 1 = 5 gives preset 0 again.
                    preset = (preset + 1) % kPresets.size();
                    settings.apply(module, kPresets[preset]);
                    break;
                default: break;
            }
        }
        if (!running) break;

        // The pixel area follows the window.
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer.get(), &outputWidth, &outputHeight);
        // A window without any area cannot have a texture. The short sleep keeps the loop from
        // spinning while events are still polled.
        if (outputWidth < 1 || outputHeight < 1) {
            SDL_Delay(16);
            continue;
        }
        if (!texture || outputWidth != width || outputHeight != height) {
            width = outputWidth;
            height = outputHeight;
            // This format has 32 bits a pixel, which is what lets the module write it as uint32_t.
            texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height));
            if (!texture) throw HostFailure(std::string("cannot make a texture: ") + SDL_GetError());
            // A new size starts from black, since rows of the old width would not line up.
            lastPicture.assign(static_cast<size_t>(width) * height, 0);
        }

        if (!paused) {
            if (clip) {
                // The window ends mid-way through what the device is playing now.
                const int64_t heard = playback.position.load() - have.samples / 2;
                // With the position at 48000 and a device buffer of 1024 frames, heard is 48000 -
                // 512 = 47488. Just after the start the frame passed on is negative.
                analyser.clipLevels(*clip, heard - kAnalysisWindow / 2, first, second);
            } else {
                // The lock keeps the callback from pushing while the samples are read, and holding
                // it over both copies takes the two channels from the same moment. The first
                // channel must be analysed before the second overwrites the shared buffer. A mono
                // device gives both levels the same value.
                SDL_LockAudioDevice(device.id);
                capture.copyLatest(0, kAnalysisWindow, samples.data());
                first = analyser.levels(samples.data());
                if (capture.channels > 1) capture.copyLatest(1, kAnalysisWindow, samples.data());
                SDL_UnlockAudioDevice(device.id);
                second = capture.channels > 1 ? analyser.levels(samples.data()) : first;
            }
            frameData.setLevels(first, second);

            void* locked = nullptr;
            int pitchBytes = 0;
            if (SDL_LockTexture(texture.get(), nullptr, &locked, &pitchBytes) != 0)
                throw HostFailure(std::string("cannot lock the texture: ") + SDL_GetError());
            auto* pixels = static_cast<uint32_t*>(locked);
            // SDL gives the pitch in bytes, the module takes pixels: 2560 bytes are 640.
            const int32_t pitch = pitchBytes / static_cast<int32_t>(sizeof(uint32_t));
            copyArea(lastPicture.data(), width, pixels, pitch, width, height);
            module.record->drawFrame(pixels, width, height, pitch, frameData.data());
            // Must come before the unlock, after which the pixel pointer is no longer valid.
            copyArea(pixels, pitch, lastPicture.data(), width, width, height);
            SDL_UnlockTexture(texture.get());
            ++framesDrawn;
            ++framesThisSecond;
        }

        SDL_RenderClear(renderer.get());
        SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer.get());

        const Uint64 now = SDL_GetTicks64();
        if (now - secondStarted >= 1000) {
            // Divides by the time that really passed: 61 frames in 1016 ms give 60.04, shown as
            // 60. Adding 0.5 before the cast rounds to the nearest whole number.
            const double fps = framesThisSecond * 1000.0 / static_cast<double>(now - secondStarted);
            char title[512];
            // A long source name is cut to fit the buffer.
            std::snprintf(title, sizeof title, "Brandolis - %s - %s", source.c_str(),
                          paused ? "paused" : (std::to_string(static_cast<int>(fps + 0.5)) + " fps").c_str());
            SDL_SetWindowTitle(window.get(), title);
            secondStarted = now;
            framesThisSecond = 0;
        }
        // Paused rounds draw nothing and so do not count towards the limit.
        if (options.maxFrames > 0 && framesDrawn >= options.maxFrames) running = false;
        if (clip && playback.finished()) running = false;
        // Where vsync does not hold the loop (no display refresh to wait for),
        // keep to about 60 frames a second rather than spin; a paused window
        // sleeps until something happens.
        const Uint64 spent = SDL_GetTicks64() - frameStarted;
        // The test also keeps the unsigned subtraction from wrapping: 3 ms spent gives a delay of
        // 13, while a frame of 5 ms or more gets none.
        if (spent < 5) SDL_Delay(static_cast<Uint32>(16 - spent));
        // Passing no event leaves the one that arrived in the queue for the next poll. The timeout
        // makes a paused window go round at least about four times a second.
        if (paused) SDL_WaitEventTimeout(nullptr, 250);
    }
    return 0;
}

}  // namespace brandolis::host
