// SPDX-License-Identifier: MIT
// The render loop: levels from the audio at each frame's time, one drawFrame
// per frame, every frame to the writer.
#include "hosts/cli/render_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "hosts/cli/album_command.h"
#include "hosts/cli/audio/audio_file.h"
#include "hosts/cli/audio/audio_tags.h"
#include "hosts/cli/audio/builtin_beat.h"
#include "hosts/cli/module_path.h"
#include "hosts/cli/output/background.h"
#include "hosts/cli/output/gif_writer.h"
#include "hosts/cli/output/outputs.h"
#include "hosts/cli/output/pending_output.h"
#include "hosts/cli/output/png_writer.h"
#include "hosts/cli/output/title_text.h"
#include "hosts/cli/output/video_writer.h"
#include "hosts/cli/output/y4m_writer.h"
#include "hosts/cli/progress.h"
#include "hosts/cli/signal_cleanup.h"
#include "hosts/common/area_scale.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/host_error.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::host {

namespace fs = std::filesystem;

namespace {

// How long to sit between frames, for tests that check that a slow writer
// changes nothing in the picture.
std::chrono::milliseconds pauseBetweenFrames() {
    const char* text = std::getenv("BRANDOLIS_RENDER_PAUSE_MS");
    return std::chrono::milliseconds(text != nullptr ? std::max(0, std::atoi(text)) : 0);
}

// The video encoder's threads, where an album shares the cores out between
// its renders; 0 leaves the encoder its own choice.
int32_t encoderThreads() {
    const char* text = std::getenv("BRANDOLIS_ENCODER_THREADS");
    return text != nullptr ? std::clamp(std::atoi(text), 0, 256) : 0;
}

std::string lowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

OutputKind outputKindOf(const std::string& output) {
    if (output == "-") return OutputKind::Y4m;
    const std::string extension = lowerExtension(output);
    if (const OutputType* type = outputTypeOf(extension)) return type->kind;
    throw UsageError("output " + output + ": unknown type " + (extension.empty() ? "(no extension)" : extension) +
                     "; use " + outputExtensions() + " or - for a y4m stream on stdout");
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    bool haveOutput = false;
    std::string videoOnly;  // the last option that only a video takes
    ArgumentCursor cursor{args};
    while (!cursor.done()) {
        const size_t at = cursor.next;
        const std::string word = cursor.take();
        // Every option but the album's own goes to each of an album's renders.
        const auto passOn = [&] {
            options.shared.insert(options.shared.end(), args.begin() + at, args.begin() + cursor.next);
        };
        if (takeDrawingOption(word, cursor, options)) {
            passOn();
            continue;
        }
        if (word == "-o" || word == "--output") {
            options.output = cursor.takeValue(word);
            haveOutput = true;
            continue;
        }
        if (word == "--format") {
            options.format = parseAlbumFormat(word, cursor.takeValue(word));
            continue;
        }
        if (word == "-j" || word == "--jobs") {
            options.jobs = parseJobs(word, cursor.takeValue(word));
            continue;
        }
        if (!isOption(word)) {
            options.inputs.push_back(word);
            continue;
        }
        if (word == "--fps") {
            options.fps = parseFps(word, cursor.takeValue(word));
        } else if (word == "--seconds") {
            options.seconds = parseSeconds(word, cursor.takeValue(word));
        } else if (word == "--settings") {
            options.settingsFile = cursor.takeValue(word);
        } else if (word == "--frame") {
            options.frame = parseFrameIndex(word, cursor.takeValue(word));
        } else if (word == "--background") {
            options.background = cursor.takeValue(word);
        } else if (word == "--title") {
            options.title = cursor.takeValue(word);
        } else if (word == "--crf") {
            options.video.crf = parseCrf(word, cursor.takeValue(word));
            videoOnly = word;
        } else if (word == "--video-codec") {
            options.video.videoEncoder = cursor.takeValue(word);
            videoOnly = word;
        } else if (word == "--audio-codec") {
            options.video.audioEncoder = cursor.takeValue(word);
            videoOnly = word;
        } else if (word == "--no-audio") {
            options.video.audio = false;
            videoOnly = word;
        } else {
            throw UsageError("render: unknown option " + word);
        }
        passOn();
    }
    if (!haveOutput) throw UsageError("render: name the output with -o OUT (" + outputExtensions() + " or -)");
    // Several inputs, or a directory to write into: one video each.
    options.album = options.inputs.size() > 1 || options.output.ends_with('/');
    if (options.album) {
        if (options.inputs.empty())
            throw UsageError("render: -o " + options.output + " is for several inputs; name them");
        if (!options.output.ends_with('/') && !fs::is_directory(options.output))
            throw UsageError("render: " + std::to_string(options.inputs.size()) +
                             " inputs make a video each; name a directory for them, -o DIR/ (got -o " + options.output +
                             ")");
        return options;
    }
    if (options.format || options.jobs)
        throw UsageError("render: --format and -j are for several inputs written into -o DIR/");
    if (!options.inputs.empty()) options.audio = options.inputs.front();
    options.kind = outputKindOf(options.output);
    if (options.kind == OutputKind::Video) {
        options.container = videoContainerOf(lowerExtension(options.output));
        // 4:2:0 halves both sides; an odd side has no whole chroma sample.
        if (options.size.width % 2 != 0 || options.size.height % 2 != 0)
            throw UsageError("render: a " + std::string(options.container->extension) +
                             " video needs an even width and height (--size " + std::to_string(options.size.width) +
                             "x" + std::to_string(options.size.height) + ")");
        if (options.video.audioEncoder && !options.video.audio)
            throw UsageError("render: --audio-codec and --no-audio exclude each other");
    } else if (!videoOnly.empty()) {
        std::string videos;
        for (const OutputType& type : outputTypes())
            if (type.kind == OutputKind::Video) videos += std::string(videos.empty() ? "" : ", ") + type.extension;
        throw UsageError("render: " + videoOnly + " is for video outputs (" + videos + ")");
    }
    if (options.colour && options.settingsFile) throw UsageError("render: --colour and --settings exclude each other");
    if (options.frame && options.kind != OutputKind::Png)
        throw UsageError("render: --frame picks the one frame of a .png output");
    if (options.settingsFile) {
        std::error_code error;
        if (!fs::is_regular_file(*options.settingsFile, error))
            throw UsageError("settings " + *options.settingsFile + ": no such file");
    }
    if (options.background && *options.background != kNoBackground) {
        std::error_code error;
        if (!fs::is_regular_file(*options.background, error))
            throw UsageError("background " + *options.background + ": no such file");
    }
    return options;
}

int64_t framesFor(double seconds, int32_t fps) {
    // The small allowance keeps 6 s at 25 fps at 150 frames despite rounding.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * fps - 1e-6)));
}

int runRender(const std::vector<std::string>& args) {
    const RenderOptions options = parseRenderOptions(args);
    if (options.album) return runAlbum(options);
    const bool toStdout = options.output == "-";
    if (toStdout && isatty(STDOUT_FILENO))
        throw UsageError("render: -o - writes a video stream; pipe it into ffmpeg or mpv, not a terminal");

    const AudioClip clip = options.audio ? loadAudioClip(*options.audio) : makeBuiltinBeat();
    const FrameClock clock{clip.sampleRate, options.fps, 1};
    const int64_t frames = options.seconds ? framesFor(*options.seconds, options.fps)
                                           : std::max<int64_t>(1, clock.framesBefore(clip.frameCount()));
    if (options.frame && *options.frame >= frames)
        throw UsageError("render: --frame " + std::to_string(*options.frame) + " is past the end; there are " +
                         std::to_string(frames) + " frames, 0 to " + std::to_string(frames - 1));
    const int64_t framesToDraw = options.frame ? *options.frame + 1 : frames;

    const LoadedModule module = loadModule(options.modulePath ? *options.modulePath : defaultModulePath());
    const auto [width, height] = options.size;
    std::optional<ChosenEncoders> encoders;
    if (options.kind == OutputKind::Video) encoders = chooseEncoders(*options.container, options.video);
    // Behind the fire: the picture named, black for "none", or else the
    // cover the sound file carries.
    std::vector<uint32_t> background;
    if (options.background) {
        if (*options.background != kNoBackground) background = loadBackground(*options.background, width, height);
    } else if (options.audio) {
        // A damaged cover is no reason to refuse the song.
        try {
            background = loadCover(*options.audio, width, height).value_or(std::vector<uint32_t>{});
        } catch (const UsageError& error) {
            std::fprintf(stderr, "brandolis: %s; black behind the fire\n", error.what());
        }
    }

    // The title, laid out once: "auto" reads it from the audio's tags.
    std::optional<TitleText> title;
    if (options.title) {
        std::string text = *options.title;
        if (text == kTitleFromTags) text = options.audio ? titleFromTags(*options.audio) : "Brandolis";
        title.emplace(text, width, height);
    }

    // A render that a signal ends (^C, a kill, a closed pipe as in
    // `render -o - | head`) leaves nothing behind: not the partial output, not
    // the colour's settings directory.
    removeRegisteredPathsOn({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE});

    // The output is the last thing that can be refused; only then may the
    // module write corrections into a settings file the user named.
    std::unique_ptr<PendingOutput> pending;
    if (!toStdout) pending = std::make_unique<PendingOutput>(options.output);
    module.record->start();
    std::optional<RemovedOnSignal> settingsCleanup;  // outlives settings, so nothing escapes between them
    std::optional<TemporarySettings> settings;
    if (options.settingsFile) {
        module.record->loadSettings(options.settingsFile->c_str());
    } else {
        {
            const SignalsHeld held;
            settings.emplace();
            settingsCleanup.emplace("render", std::vector<std::string>{settings->file, settings->directory});
        }
        settings->apply(module, options.colour.value_or(Colour{0, 0, 0}));
    }
    // The area is the module's between frames: the host only reads it. After a
    // pause the module takes it back as the fire, and since it is exactly the
    // picture drawn last, a slow frame changes nothing. At a scale above 1 the
    // area is smaller than the output and each frame is scaled up into it.
    // Unless told, the scale is play's: the flames fill the frame at any size
    // (1 up to 320x240's pixels, so the small outputs draw every pixel).
    const AreaSize drawn = moduleArea(options.size, options.scale.value_or(automaticScale(options.size)));
    const bool scaled = drawn.width != width || drawn.height != height;
    const bool ownPicture = scaled || !background.empty() || title.has_value();
    std::vector<uint32_t> area(static_cast<size_t>(drawn.width) * static_cast<size_t>(drawn.height), 0);
    const FrameView areaView{area.data(), drawn.width, drawn.height, drawn.width};
    std::vector<uint32_t> picture(ownPicture ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0);
    const FrameView view{ownPicture ? picture.data() : area.data(), width, height, width};
    // The whole picture from a copy of the module's area: scaled up, over
    // the background, under the title. It reads only what it is given and
    // what never changes, so a video's writer runs it on several frames at
    // once, off the drawing thread.
    const auto compose = [&, drawn, scaled](const FrameView& from, uint32_t* to) {
        if (scaled) scaleSmoothly(from.pixels, drawn.width, drawn.height, from.pitch, to, width, height, width);
        if (!background.empty())
            screenOver(scaled ? to : from.pixels, width, height, scaled ? width : from.pitch, background.data(), to);
        else if (!scaled)
            for (int32_t row = 0; row < height; ++row)
                std::copy_n(from.pixels + static_cast<ptrdiff_t>(row) * from.pitch, width,
                            to + static_cast<ptrdiff_t>(row) * width);
        if (title) title->drawOver(to, width);
    };

    FILE* out = toStdout ? stdout : pending->stream();
    std::unique_ptr<FrameWriter> writer;
    switch (options.kind) {
        case OutputKind::Gif: writer = makeGifWriter(out, width, height, options.fps); break;
        case OutputKind::Png: writer = makePngWriter(out); break;
        case OutputKind::Y4m: writer = makeY4mWriter(out, width, height, options.fps, YuvConversion::Swscale); break;
        case OutputKind::Video: {
            // The muxer writes the temporary file by its name (an MP4's index
            // is moved to the front by reading it back), so the pending
            // stream stays empty and only its rename is used.
            VideoParameters parameters{options.container, *encoders,        {}, options.video.crf, width, height,
                                       options.fps,       encoderThreads(), {}};
            if (ownPicture) parameters.compose = compose;
            // The whole of a compressed source, where the container holds it
            // and no other encoder was asked for.
            if (options.container->keepsSourceSound && options.audio && options.video.audio && !options.seconds &&
                !options.video.audioEncoder && soundCanBeCopied(*options.audio, *options.container))
                parameters.copySoundFrom = *options.audio;
            const int64_t sound =
                options.seconds ? std::llround(*options.seconds * clip.sampleRate) : clip.frameCount();
            // The muxer opens the temporary file again by its name, after the
            // encoders have started threads of their own. Held, the signals
            // reach neither those threads (they inherit the mask) nor this
            // one until the file is open, so no handler can remove the file
            // while it is being made again.
            {
                const SignalsHeld held;
                writer = makeVideoWriter(pending->temporaryPath(), parameters, clip, sound);
            }
            break;
        }
    }

    FrameData frameData;
    SpectrumAnalyser analyser;
    analyser.setGain(options.tuning.gainDb);
    Levels first{};
    Levels second{};
    const auto pause = pauseBetweenFrames();
    Progress progress(framesToDraw);
    for (int64_t k = 0; k < framesToDraw; ++k) {
        analyser.clipLevels(clip, delayedCentre(clock.centreOf(k), clip.sampleRate, options.tuning.delayMs), first,
                            second);
        frameData.setLevels(first, second);
        module.record->drawFrame(area.data(), drawn.width, drawn.height, drawn.width, frameData.data());
        if (options.kind == OutputKind::Video) {
            writer->write(areaView);  // the writer composes the picture itself
        } else if (options.kind != OutputKind::Png || k == framesToDraw - 1) {
            if (ownPicture) compose(areaView, picture.data());
            writer->write(view);
        }
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        progress.frameDone();
    }
    writer->finish();
    progress.finish();
    if (pending) pending->commit();
    return 0;
}

}  // namespace brandolis::host
