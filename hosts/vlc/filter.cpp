// SPDX-License-Identifier: MIT
// The visualisation filter: VLC's audio passes through unchanged, a copy of
// each block goes to a drawing thread of the filter's own, and that thread
// draws the frames the audio makes due into pictures of the filter's video
// output, each dated when its moment of sound plays.
#include "hosts/vlc/filter.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/area_scale.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/picture_limits.h"
#include "hosts/common/stereo_downmix.h"
#include "hosts/vlc/channel_layout.h"
#include "hosts/vlc/colour_option.h"
#include "hosts/vlc/frame_schedule.h"
#include "hosts/vlc/picture_fire.h"

// VLC's filter structure names its private data by this type.
struct filter_sys_t {
    vout_thread_t* vout = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t scale = 1;
    int32_t rate = 0;
    int32_t channels = 0;                                 // as VLC hands them over
    std::vector<brandolis::host::StereoWeights> weights;  // when more than two

    std::unique_ptr<brandolis::vlc::PictureFire> fire;
    brandolis::vlc::FrameSchedule schedule;  // the drawing thread's alone
    brandolis::host::SpectrumAnalyser analyser;

    vlc_thread_t thread;
    vlc_mutex_t lock;
    vlc_cond_t wait;
    // Under lock: the blocks not yet drawn from, a flush not yet seen by the
    // drawing thread, and the close.
    std::deque<block_t*> blocks;
    bool flushed = false;
    bool closing = false;
    // Read by the drawing thread between frames too, so that a close does
    // not wait for every frame of the audio it holds, and that a flush ends
    // the drawing of audio from before it at once: no stale picture.
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> flushes{0};
};

namespace brandolis::vlc {

namespace {

// More than this much audio waiting means the drawing thread cannot keep up:
// the oldest is dropped rather than held without end.
constexpr int64_t kMaxQueuedMicroseconds = 4000000;

std::string inheritString(vlc_object_t* object, const char* name) {
    char* value = var_InheritString(object, name);
    std::string text = value != nullptr ? value : "";
    free(value);
    return text;
}

void releaseBlocks(std::deque<block_t*>& blocks) {
    for (block_t* block : blocks) block_Release(block);
    blocks.clear();
}

// The audio of one block as the schedule takes it: as it is for one or two
// channels, folded to stereo for more.
void pushBlock(filter_sys_t& sys, const block_t& block, std::vector<float>& stereo) {
    const auto* samples = reinterpret_cast<const float*>(block.p_buffer);
    const int64_t frames = static_cast<int64_t>(block.i_buffer / sizeof(float) / static_cast<size_t>(sys.channels));
    if (sys.channels <= 2) {
        sys.schedule.push(samples, frames, block.i_pts);
        return;
    }
    stereo.clear();
    host::downmixToStereo(samples, frames, sys.weights, stereo);
    sys.schedule.push(stereo.data(), frames, block.i_pts);
}

// Whether the audio taken after flush number seen is still to be drawn.
bool stillWanted(const filter_sys_t& sys, unsigned seen) {
    return !sys.stopping.load(std::memory_order_relaxed) && sys.flushes.load(std::memory_order_relaxed) == seen;
}

void drawDueFrames(filter_t* filter, filter_sys_t& sys, unsigned seen) {
    host::Levels first{};
    host::Levels second{};
    while (sys.schedule.nextIsDue() && stillWanted(sys, seen)) {
        const int32_t channels = sys.schedule.channels();
        sys.analyser.windowLevels(
            channels, [&](int32_t channel, float* out) { sys.schedule.nextWindow(channel, out); }, first, second);
        const mtime_t date = sys.schedule.nextDate();
        sys.schedule.advance();
        // A picture whose moment has passed would only be dropped by the
        // video output: the fire skips it and draws the next in time.
        if (date + 1000 < mdate()) {
            msg_Dbg(filter, "a frame of %" PRId64 " us ago is skipped", mdate() - date);
            continue;
        }
        picture_t* picture = vout_GetPicture(sys.vout);
        if (picture == nullptr) continue;
        auto* pixels = reinterpret_cast<uint32_t*>(picture->p[0].p_pixels);
        sys.fire->draw(first, second, sys.scale, pixels, sys.width, sys.height, picture->p[0].i_pitch / 4);
        picture->b_progressive = true;
        picture->date = date;
        vout_PutPicture(sys.vout, picture);
    }
}

void* drawingThread(void* data) {
    auto* filter = static_cast<filter_t*>(data);
    filter_sys_t& sys = *filter->p_sys;
    std::deque<block_t*> blocks;
    std::vector<float> stereo;
    for (;;) {
        bool flushed = false;
        vlc_mutex_lock(&sys.lock);
        while (!sys.closing && sys.blocks.empty() && !sys.flushed) vlc_cond_wait(&sys.wait, &sys.lock);
        const bool closing = sys.closing;
        blocks.swap(sys.blocks);
        std::swap(flushed, sys.flushed);
        // Flushes count under the lock, so these blocks all follow flush seen.
        const unsigned seen = sys.flushes.load(std::memory_order_relaxed);
        vlc_mutex_unlock(&sys.lock);
        if (closing) break;
        // A flush (a seek, a stop) starts the count again at the audio that
        // follows it.
        if (flushed) sys.schedule.reset();
        for (block_t* block : blocks) {
            if (!stillWanted(sys, seen)) break;
            if (block->i_flags & BLOCK_FLAG_DISCONTINUITY) sys.schedule.reset();
            pushBlock(sys, *block, stereo);
            drawDueFrames(filter, sys, seen);
        }
        releaseBlocks(blocks);
    }
    releaseBlocks(blocks);
    return nullptr;
}

block_t* filterAudio(filter_t* filter, block_t* block) {
    filter_sys_t& sys = *filter->p_sys;
    block_t* copy = block_Duplicate(block);
    if (copy == nullptr) return block;
    vlc_mutex_lock(&sys.lock);
    sys.blocks.push_back(copy);
    while (sys.blocks.size() > 1 && sys.blocks.back()->i_pts - sys.blocks.front()->i_pts > kMaxQueuedMicroseconds) {
        block_Release(sys.blocks.front());
        sys.blocks.pop_front();
        // What follows no longer continues what was drawn from.
        sys.blocks.front()->i_flags |= BLOCK_FLAG_DISCONTINUITY;
    }
    vlc_cond_signal(&sys.wait);
    vlc_mutex_unlock(&sys.lock);
    return block;
}

void flushFilter(filter_t* filter) {
    filter_sys_t& sys = *filter->p_sys;
    vlc_mutex_lock(&sys.lock);
    releaseBlocks(sys.blocks);
    sys.flushed = true;
    sys.flushes.fetch_add(1, std::memory_order_relaxed);
    vlc_cond_signal(&sys.wait);
    vlc_mutex_unlock(&sys.lock);
}

// The fire's colours from the options: a settings file first, else the
// colour option; what is wrong with either goes to VLC's log and leaves the
// fire its own colours.
void applyColours(filter_t* filter, PictureFire& fire) {
    vlc_object_t* object = VLC_OBJECT(filter);
    const std::string settings = inheritString(object, BRANDOLIS_OPTION("settings"));
    if (!settings.empty()) {
        std::vector<std::string> corrections;
        const std::string why = fire.applySettingsFile(settings, corrections);
        if (why.empty()) {
            msg_Dbg(filter, "colours from settings file %s", settings.c_str());
            for (const std::string& correction : corrections)
                msg_Warn(filter, "settings file %s: %s", settings.c_str(), correction.c_str());
            return;
        }
        msg_Err(filter, "settings file %s cannot be used: %s; the fire keeps its own colours", settings.c_str(),
                why.c_str());
        return;
    }
    const std::string text = inheritString(object, BRANDOLIS_OPTION("colour"));
    const auto colour = parseColour(text);
    if (!colour) {
        msg_Err(filter, "colour \"%s\" is not fire, #RRGGBB or R,G,B (0-255 each); the fire keeps its own colours",
                text.c_str());
        return;
    }
    fire.applyColour(*colour);
}

// VLC 3 fills its Audio ▸ Visualizations menu from a list of its own when
// the audio output starts: a visualisation from elsewhere is chosen in the
// preferences or with --audio-visual, and once it runs it adds itself to
// that menu, so that it can be chosen again there after another.
void listInVisualisationsMenu(filter_t* filter) {
    vlc_object_t* output = filter->obj.parent;
    if (output == nullptr || var_Type(output, "visual") == 0) return;
    vlc_value_t values;
    vlc_value_t texts;
    if (var_Change(output, "visual", VLC_VAR_GETCHOICES, &values, &texts) != VLC_SUCCESS) return;
    bool listed = false;
    for (int i = 0; i < values.p_list->i_count; ++i) {
        const char* name = values.p_list->p_values[i].psz_string;
        listed |= name != nullptr && std::strcmp(name, "brandolis") == 0;
    }
    var_FreeList(&values, &texts);
    if (listed) return;
    vlc_value_t value;
    vlc_value_t text;
    value.psz_string = const_cast<char*>("brandolis");
    text.psz_string = const_cast<char*>(kMenuName);
    if (var_Change(output, "visual", VLC_VAR_ADDCHOICE, &value, &text) == VLC_SUCCESS)
        msg_Dbg(filter, "listed as \"%s\" in the Visualizations menu", kMenuName);
}

}  // namespace

int openFilter(vlc_object_t* object) {
    auto* filter = reinterpret_cast<filter_t*>(object);
    audio_format_t& in = filter->fmt_in.audio;
    const int32_t channels = static_cast<int32_t>(aout_FormatNbChannels(&in));
    if (in.i_rate == 0 || channels == 0) {
        msg_Err(filter, "audio of %u Hz and %d channels cannot be drawn", in.i_rate, channels);
        return VLC_EGENERIC;
    }
    std::vector<host::StereoWeights> weights;
    if (channels > 2) {
        const std::vector<host::Speaker> speakers = speakersOf(in.i_physical_channels);
        weights = host::stereoWeights(
            static_cast<int32_t>(speakers.size()) == channels ? speakers : host::defaultSpeakers(channels));
    }

    std::string modulePath = inheritString(object, BRANDOLIS_OPTION("module"));
    if (modulePath.empty()) modulePath = defaultModule();
    if (modulePath.empty()) {
        msg_Err(filter, "no Brandolis module was found beside the plugin; name one with --brandolis-module");
        return VLC_EGENERIC;
    }
    std::unique_ptr<PictureFire> fire;
    try {
        fire = std::make_unique<PictureFire>(modulePath);
    } catch (const std::exception& error) {
        msg_Err(filter, "the fire module cannot be loaded: %s", error.what());
        return VLC_EGENERIC;
    }
    msg_Dbg(filter, "module %s loaded (a private copy)", modulePath.c_str());
    applyColours(filter, *fire);

    const int32_t width = static_cast<int32_t>(var_InheritInteger(object, BRANDOLIS_OPTION("width")));
    const int32_t height = static_cast<int32_t>(var_InheritInteger(object, BRANDOLIS_OPTION("height")));
    const int32_t fps = static_cast<int32_t>(var_InheritInteger(object, BRANDOLIS_OPTION("fps")));
    int32_t scale = static_cast<int32_t>(var_InheritInteger(object, BRANDOLIS_OPTION("scale")));
    if (width < 1 || height < 1 || width > host::kMaxSide || height > host::kMaxSide ||
        int64_t{width} * height > host::kMaxPixels || fps < 1 || fps > kMaxFps || scale < 0 ||
        scale > host::kMaxScale) {
        msg_Err(filter, "a fire of %dx%d at %d fps and scale %d is out of range", width, height, fps, scale);
        return VLC_EGENERIC;
    }
    if (scale == 0) scale = host::automaticScale({width, height});

    video_format_t format;
    video_format_Init(&format, VLC_CODEC_RGB32);
    format.i_width = format.i_visible_width = static_cast<unsigned>(width);
    format.i_height = format.i_visible_height = static_cast<unsigned>(height);
    format.i_sar_num = format.i_sar_den = 1;
    format.i_frame_rate = static_cast<unsigned>(fps);
    format.i_frame_rate_base = 1;
    // 0x00RRGGBB in the machine's order, as the module draws.
    format.i_rmask = 0x00FF0000;
    format.i_gmask = 0x0000FF00;
    format.i_bmask = 0x000000FF;
    vout_thread_t* vout = aout_filter_RequestVout(filter, nullptr, &format);
    if (vout == nullptr) {
        msg_Err(filter, "no video output for a %dx%d fire", width, height);
        return VLC_EGENERIC;
    }

    auto* sys = new filter_sys_t;
    sys->vout = vout;
    sys->width = width;
    sys->height = height;
    sys->scale = scale;
    sys->rate = static_cast<int32_t>(in.i_rate);
    sys->channels = channels;
    sys->weights = std::move(weights);
    sys->fire = std::move(fire);
    sys->schedule.start(sys->rate, channels > 2 ? 2 : channels, fps, 1);
    vlc_mutex_init(&sys->lock);
    vlc_cond_init(&sys->wait);
    filter->p_sys = sys;
    if (vlc_clone(&sys->thread, drawingThread, filter, VLC_THREAD_PRIORITY_LOW) != 0) {
        msg_Err(filter, "the fire's drawing thread cannot be started");
        vlc_cond_destroy(&sys->wait);
        vlc_mutex_destroy(&sys->lock);
        aout_filter_RequestVout(filter, vout, nullptr);
        delete sys;
        filter->p_sys = nullptr;
        return VLC_EGENERIC;
    }

    // Whatever the decoder hands over, the fire reads float samples: VLC
    // converts to them before this filter.
    in.i_format = VLC_CODEC_FL32;
    filter->fmt_out.audio = in;
    filter->pf_audio_filter = filterAudio;
    filter->pf_flush = flushFilter;
    listInVisualisationsMenu(filter);
    msg_Dbg(filter, "fire of %dx%d at scale %d, %d fps, from %d Hz audio of %d channels", width, height, scale, fps,
            sys->rate, channels);
    return VLC_SUCCESS;
}

void closeFilter(vlc_object_t* object) {
    auto* filter = reinterpret_cast<filter_t*>(object);
    filter_sys_t* sys = filter->p_sys;
    sys->stopping.store(true, std::memory_order_relaxed);
    vlc_mutex_lock(&sys->lock);
    sys->closing = true;
    vlc_cond_signal(&sys->wait);
    vlc_mutex_unlock(&sys->lock);
    vlc_join(sys->thread, nullptr);
    releaseBlocks(sys->blocks);
    aout_filter_RequestVout(filter, sys->vout, nullptr);
    vlc_cond_destroy(&sys->wait);
    vlc_mutex_destroy(&sys->lock);
    delete sys;
}

}  // namespace brandolis::vlc
