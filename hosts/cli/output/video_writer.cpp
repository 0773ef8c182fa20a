// SPDX-License-Identifier: MIT
// The encoders, the converters and the muxer behind one video file.
#include "hosts/cli/output/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/cli/libav_error.h"
#include "hosts/cli/output/yuv420.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

void check(int code, const std::string& what) {
    if (code < 0) throw HostFailure("video: " + what + " (" + libavErrorText(code) + ")");
}

// Constant quality where the encoder has it: x264's CRF 18 looks like the
// source; VP9's scale differs, and 31 is what video sites suggest for HD.
// A --crf was checked against the encoder's range when it was chosen.
void setQuality(AVCodecContext* context, const std::string& encoder, const std::optional<int>& crf) {
    const bool vp9 = encoder == "libvpx-vp9";
    const int value = crf.value_or(vp9 ? 31 : 18);
    if (av_opt_set_int(context->priv_data, "crf", value, 0) < 0) return;
    if (vp9) {
        context->bit_rate = 0;  // constant quality, not constrained
        av_opt_set(context->priv_data, "deadline", "good", 0);
        av_opt_set_int(context->priv_data, "cpu-used", 4, 0);
        av_opt_set_int(context->priv_data, "row-mt", 1, 0);
    }
    // Fast without visible loss at CRF 18; the slower presets buy size, not looks.
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
}

// x264 chooses each frame's type and share of the bits on quarter-size
// pictures, ahead of its frame threads and on slices of its own: by default a
// third as many as the frame threads. A fire moves all over its picture, and
// that look ahead becomes the stage every frame waits for. Each slice also
// costs it, so more is not always faster: the fastest count came out as one
// slice per 128 pixels of the picture's shorter side (5 at 720p, 8 at 1080p
// either way up, 12 at 4K), more being slower at every size (15 slices on a
// vertical 1080x1920 take twice as long as 8). No more than the threads the
// encoder may use.
void setLookaheadThreads(AVCodecContext* context, const std::string& encoder, int threads) {
    if (encoder != "libx264" && encoder != "libx264rgb") return;
    const int cores = threads > 0 ? threads : av_cpu_count();  // the processors this process may run on
    const int shorterSide = std::min(context->width, context->height);
    const int slices = std::clamp(std::min(shorterSide / 128, cores), 1, 12);
    av_opt_set(context->priv_data, "x264-params", ("lookahead-threads=" + std::to_string(slices)).c_str(), 0);
}

// Walks wanted in order of preference through a list that stops at end. With FLTP, FLT, S32 wanted
// and S16, S32 supported, the first two find no match and S32 is returned. No list means no stated
// limits, so the first wish wins; with no match the encoder's own first entry is used.
template <typename T>
T preferred(const T* supported, std::initializer_list<T> wanted, T end) {
    if (supported == nullptr) return *wanted.begin();
    for (T choice : wanted)
        for (const T* s = supported; *s != end; ++s)
            if (*s == choice) return choice;
    return supported[0];
}

// Above this a lossy encoder only spends bits on what nobody hears, and
// video sites and players refuse AAC at 88.2 or 96 kHz.
constexpr int kHighestLossyRate = 48000;

// The clip's own rate where the encoder takes it, else the nearest it takes
// above it (or its highest): resampling only where the codec needs it. A
// lossy encoder gets at most 48 kHz.
int sampleRateFor(const AVCodec* codec, int rate) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSY) != 0)
        rate = std::min(rate, kHighestLossyRate);
    if (codec->supported_samplerates == nullptr) return rate;
    int above = 0;
    int highest = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == rate) return rate;
        if (*r > rate && (above == 0 || *r < above)) above = *r;
        highest = std::max(highest, *r);
    }
    return above != 0 ? above : highest;
}

class VideoWriter final : public FrameWriter {
public:
    VideoWriter(const std::string& path, const VideoParameters& parameters, const AudioClip& clip, int64_t soundFrames)
        : parameters_(parameters), clip_(clip), soundFrames_(soundFrames) {
        // A constructor that throws runs no destructor: what was opened goes here.
        try {
            open(path);
        } catch (...) {
            release();
            throw;
        }
    }

    ~VideoWriter() override {
        stopThreads();
        release();
    }

    // Hands a copy of the frame to the converting threads, waiting while
    // kQueued frames more than they convert at once are in flight, so the
    // next frame is drawn while earlier ones are made into pictures (scaled
    // up and laid over the background, where parameters.compose says how),
    // converted and encoded.
    void write(const FrameView& frame) override {
        if (!encoder_.joinable()) startThreads();
        std::vector<uint32_t> copy;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return inFlight_ < kQueued + converters_.size() || failure_; });
            if (failure_) std::rethrow_exception(failure_);
            if (!spare_.empty()) {
                copy = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        copy.resize(static_cast<size_t>(frame.width) * frame.height);
        for (int32_t row = 0; row < frame.height; ++row)
            std::copy_n(frame.pixels + static_cast<std::ptrdiff_t>(row) * frame.pitch, frame.width,
                        copy.data() + static_cast<size_t>(row) * frame.width);
        {
            std::lock_guard lock(mutex_);
            drawn_.push_back(Drawn{framesQueued_++, std::move(copy), frame.width, frame.height});
            ++inFlight_;
        }
        changed_.notify_all();
    }

    void finish() override {
        stopThreads();
        if (failure_) std::rethrow_exception(failure_);
        encode(video_, videoStream_, nullptr);
        if (audio_ != nullptr) {
            soundUntil(std::numeric_limits<int64_t>::max());
            encode(audio_, audioStream_, nullptr);
        }
        if (source_ != nullptr) copyUntil(std::numeric_limits<int64_t>::max(), AVRational{1, 1});
        check(av_write_trailer(format_), "cannot finish the file");
        if (format_->pb != nullptr) {
            const int error = format_->pb->error;
            check(avio_closep(&format_->pb), "writing the file failed");
            check(error, "writing the file failed");
        }
    }

private:
    // Bounds the memory that waiting frames take: at 1920 × 1080 and four bytes a pixel, three of
    // them hold about 25 MB.
    static constexpr size_t kQueued = 3;

    void release() {
        av_packet_free(&packet_);
        for (auto& [index, frame] : converted_) av_frame_free(&frame);
        converted_.clear();
        for (AVFrame*& frame : freeFrames_) av_frame_free(&frame);
        freeFrames_.clear();
        av_frame_free(&sound_);
        if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
        swr_free(&resampler_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
        av_packet_free(&copied_);
        avformat_close_input(&source_);
    }

    void open(const std::string& path) {
        // The encoders' notes on what they chose are no news to the user; errors still show.
        av_log_set_level(AV_LOG_ERROR);
        check(avformat_alloc_output_context2(&format_, nullptr, parameters_.container->muxer, path.c_str()),
              "cannot set up the " + std::string(parameters_.container->muxer) + " muxer");
        openVideo();
        if (!parameters_.copySoundFrom.empty())
            openCopy();
        else if (!parameters_.encoders.audio.empty())
            openAudio();
        if ((format_->oformat->flags & AVFMT_NOFILE) == 0)
            check(avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot open " + path);
        AVDictionary* options = nullptr;
        if (parameters_.container->faststart) av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(format_, &options);
        av_dict_free(&options);
        check(written, "cannot write the file's header");
        packet_ = av_packet_alloc();
    }

    // Pictures from the drawn frames on several threads, since each is
    // independent of the others once drawn; the encoding thread takes them
    // in order.
    size_t converterCount() const {
        // For tests, that order is kept whatever the machine.
        if (const char* text = std::getenv("BRANDOLIS_PICTURE_THREADS")) return std::clamp(std::atoi(text), 1, 16);
        // An album shares the cores out already; a small picture is quick.
        if (parameters_.threads > 0 || int64_t{parameters_.width} * parameters_.height < 640 * 480) return 1;
        return std::clamp<size_t>(std::thread::hardware_concurrency() / 4, 1, 4);
    }

    void startThreads() {
        const size_t count = converterCount();
        for (size_t i = 0; i < count; ++i) converters_.emplace_back([this] { convertDrawn(); });
        encoder_ = std::thread([this] { encodeConverted(); });
    }

    void fail() {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            drawn_.clear();
        }
        changed_.notify_all();
    }

    // A converting thread: each drawn frame made into the whole picture and
    // converted into a frame for the encoder.
    void convertDrawn() {
        try {
            PictureConverter converter(*this);
            std::vector<uint32_t> picture;
            for (;;) {
                Drawn drawn;
                AVFrame* frame = nullptr;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return !drawn_.empty() || closed_ || failure_; });
                    if (failure_ || drawn_.empty()) return;
                    drawn = std::move(drawn_.front());
                    drawn_.pop_front();
                    if (!freeFrames_.empty()) {
                        frame = freeFrames_.back();
                        freeFrames_.pop_back();
                    }
                }
                if (frame == nullptr) frame = av_frame_alloc();
                if (frame == nullptr) throw HostFailure("video: out of memory");
                std::unique_ptr<AVFrame, void (*)(AVFrame*)> held(frame, [](AVFrame* f) { av_frame_free(&f); });
                FrameView view{drawn.pixels.data(), drawn.width, drawn.height, drawn.width};
                if (parameters_.compose) {
                    picture.resize(static_cast<size_t>(parameters_.width) * parameters_.height);
                    parameters_.compose(view, picture.data());
                    view = FrameView{picture.data(), parameters_.width, parameters_.height, parameters_.width};
                }
                converter.convert(view, frame);
                {
                    std::lock_guard lock(mutex_);
                    converted_[drawn.index] = held.release();
                    spare_.push_back(std::move(drawn.pixels));
                }
                changed_.notify_all();
            }
        } catch (...) {
            fail();
        }
    }

    // The encoding thread: the converted frames in order, each encoded and
    // muxed with the sound up to its end, until every frame written is.
    void encodeConverted() {
        try {
            for (;;) {
                AVFrame* frame = nullptr;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] {
                        return converted_.count(framesWritten_) != 0 || (closed_ && inFlight_ == 0) || failure_;
                    });
                    if (failure_) return;
                    const auto next = converted_.find(framesWritten_);
                    if (next == converted_.end()) return;  // closed, and all of them encoded
                    frame = next->second;
                    converted_.erase(next);
                }
                try {
                    encodePicture(frame);
                } catch (...) {
                    av_frame_free(&frame);
                    throw;
                }
                {
                    std::lock_guard lock(mutex_);
                    freeFrames_.push_back(frame);
                    --inFlight_;
                }
                changed_.notify_all();
            }
        } catch (...) {
            fail();
        }
    }

    void stopThreads() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        for (std::thread& converter : converters_) converter.join();
        converters_.clear();
        if (encoder_.joinable()) encoder_.join();
    }

    void encodePicture(AVFrame* frame) {
        frame->pts = framesWritten_++;
        encode(video_, videoStream_, frame);
        if (audio_ != nullptr) soundUntil(av_rescale(framesWritten_, audio_->sample_rate, parameters_.fps));
        if (source_ != nullptr) copyUntil(framesWritten_, AVRational{1, parameters_.fps});
    }

    // One converting thread's own conversion (libswscale's contexts are not
    // to be shared between threads).
    class PictureConverter {
    public:
        explicit PictureConverter(const VideoWriter& writer) : writer_(writer) {
            const AVCodecContext* video = writer.video_;
            const bool hd = usesBt709(video->width, video->height);
            if (video->pix_fmt == AV_PIX_FMT_YUV420P) {
                scaler_ = std::make_unique<Yuv420Scaler>(video->width, video->height, hd, Yuv420Scaler::Siting::Left);
                return;
            }
            // An encoder that takes no 4:2:0 gets libswscale's general conversion.
            // 0x00RRGGBB words are B, G, R, 0 in memory on every host we build for.
            converter_ = sws_getContext(video->width, video->height, AV_PIX_FMT_BGR0, video->width, video->height,
                                        video->pix_fmt, SWS_AREA | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
            if (converter_ == nullptr) throw HostFailure("video: no conversion to the encoder's pixel format");
            sws_setColorspaceDetails(converter_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
        }
        ~PictureConverter() { sws_freeContext(converter_); }
        PictureConverter(const PictureConverter&) = delete;
        PictureConverter& operator=(const PictureConverter&) = delete;

        // Into frame, given a buffer of its own unless the encoder let go of
        // the one it has.
        void convert(const FrameView& picture, AVFrame* frame) const {
            const AVCodecContext* video = writer_.video_;
            if (frame->buf[0] == nullptr || av_frame_is_writable(frame) == 0) {
                av_frame_unref(frame);
                frame->format = video->pix_fmt;
                frame->width = video->width;
                frame->height = video->height;
                frame->color_range = video->color_range;
                frame->colorspace = video->colorspace;
                frame->color_primaries = video->color_primaries;
                frame->color_trc = video->color_trc;
                check(av_frame_get_buffer(frame, 0), "cannot make a picture frame");
            }
            if (scaler_) {
                scaler_->convert(picture, frame->data, frame->linesize);
                return;
            }
            const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(picture.pixels)};
            const int sourceStride[1] = {picture.pitch * 4};
            sws_scale(converter_, source, sourceStride, 0, picture.height, frame->data, frame->linesize);
        }

    private:
        const VideoWriter& writer_;
        std::unique_ptr<Yuv420Scaler> scaler_;
        SwsContext* converter_ = nullptr;
    };

    void openVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name(parameters_.encoders.video.c_str());
        video_ = avcodec_alloc_context3(codec);
        video_->width = parameters_.width;
        video_->height = parameters_.height;
        video_->time_base = AVRational{1, parameters_.fps};
        video_->framerate = AVRational{parameters_.fps, 1};
        video_->sample_aspect_ratio = AVRational{1, 1};
        video_->pix_fmt = preferred(codec->pix_fmts, {AV_PIX_FMT_YUV420P}, AV_PIX_FMT_NONE);
        // The tags say how the picture was converted, so players undo it the same way.
        const bool hd = usesBt709(parameters_.width, parameters_.height);
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        video_->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        video_->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        video_->chroma_sample_location = AVCHROMA_LOC_LEFT;
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // What video sites ask: a keyframe at least every 2 s, and each one
        // a clean start (closed GOP), so a seek or a cut lands on a picture.
        video_->gop_size = 2 * parameters_.fps;
        // And at fixed places: a fire has no scene changes, but its flares
        // look like them to an encoder's scene-cut test, which then spends
        // extra keyframes on them and stalls its frame threads at each one.
        video_->keyint_min = video_->gop_size;
        if (video_->priv_data != nullptr) av_opt_set_int(video_->priv_data, "sc_threshold", 0, 0);  // x264's
        if (parameters_.threads > 0) video_->thread_count = parameters_.threads;
        video_->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        setQuality(video_, parameters_.encoders.video, parameters_.crf);
        setLookaheadThreads(video_, parameters_.encoders.video, parameters_.threads);
        check(avcodec_open2(video_, codec, nullptr), "cannot open the " + parameters_.encoders.video + " encoder");
        videoStream_ = avformat_new_stream(format_, nullptr);
        if (videoStream_ == nullptr) throw HostFailure("video: out of memory");
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;
        check(avcodec_parameters_from_context(videoStream_->codecpar, video_), "cannot describe the video stream");

        // Each converting thread makes its own conversion (PictureConverter);
        // one made here refuses an impossible one before anything is drawn.
        const PictureConverter trial(*this);
    }

    // The source's own audio packets, into the file as they are.
    void openCopy() {
        check(avformat_open_input(&source_, parameters_.copySoundFrom.c_str(), nullptr, nullptr),
              "cannot open " + parameters_.copySoundFrom);
        check(avformat_find_stream_info(source_, nullptr), "cannot read " + parameters_.copySoundFrom);
        sourceStream_ = av_find_best_stream(source_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        check(sourceStream_, "no sound in " + parameters_.copySoundFrom);
        audioStream_ = avformat_new_stream(format_, nullptr);
        if (audioStream_ == nullptr) throw HostFailure("video: out of memory");
        const AVStream* from = source_->streams[sourceStream_];
        check(avcodec_parameters_copy(audioStream_->codecpar, from->codecpar), "cannot describe the audio stream");
        // The tag belongs to the source's container and may be wrong in this one. Zero lets the
        // muxer pick its own.
        audioStream_->codecpar->codec_tag = 0;
        audioStream_->time_base = from->time_base;
        copied_ = av_packet_alloc();
        if (copied_ == nullptr) throw HostFailure("video: out of memory");
    }

    // Copies the source's packets that start before until (in units of unit).
    void copyUntil(int64_t until, AVRational unit) {
        const AVStream* from = source_->streams[sourceStream_];
        for (;;) {
            // A packet that was read but is not yet due stays in copied_ for the next call, since
            // the source is read only forwards.
            if (!haveCopied_) {
                const int read = av_read_frame(source_, copied_);
                if (read == AVERROR_EOF) return;
                check(read, "cannot read " + parameters_.copySoundFrom);
                // The source may hold other streams, such as cover art. Their packets are released
                // at once, or their data would leak.
                if (copied_->stream_index != sourceStream_) {
                    av_packet_unref(copied_);
                    continue;
                }
                haveCopied_ = true;
            }
            const int64_t start = copied_->pts != AV_NOPTS_VALUE ? copied_->pts : copied_->dts;
            // Compares times in different units. After 30 frames at 30 fps the limit is one
            // second, so a packet starting at 48000 in units of 1/48000 is not before it and
            // waits. A packet without any timestamp is written at once.
            if (start != AV_NOPTS_VALUE && av_compare_ts(start, from->time_base, until, unit) >= 0) return;
            av_packet_rescale_ts(copied_, from->time_base, audioStream_->time_base);
            copied_->stream_index = audioStream_->index;
            // The byte position refers to the source file and means nothing in this one.
            copied_->pos = -1;
            // Cleared before the write, because av_interleaved_write_frame takes over the packet's
            // data and leaves copied_ blank, even when it fails.
            haveCopied_ = false;
            check(av_interleaved_write_frame(format_, copied_), "writing the file failed");
        }
    }

    void openAudio() {
        const AVCodec* codec = avcodec_find_encoder_by_name(parameters_.encoders.audio.c_str());
        audio_ = avcodec_alloc_context3(codec);
        // 24 bits hold every sample of a 16- or 24-bit source exactly.
        audio_->sample_fmt = preferred(codec->sample_fmts, {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32},
                                       AV_SAMPLE_FMT_NONE);
        if (audio_->sample_fmt == AV_SAMPLE_FMT_S32 || audio_->sample_fmt == AV_SAMPLE_FMT_S32P)
            audio_->bits_per_raw_sample = 24;
        audio_->sample_rate = sampleRateFor(codec, clip_.sampleRate);
        av_channel_layout_default(&audio_->ch_layout, clip_.channels);
        audio_->time_base = AVRational{1, audio_->sample_rate};
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
        // A lossless codec's size follows from its content, so only lossy ones are given a bit
        // rate.
        if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSY) != 0) audio_->bit_rate = 192000;
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audio_, codec, nullptr), "cannot open the " + parameters_.encoders.audio + " encoder");
        audioStream_ = avformat_new_stream(format_, nullptr);
        if (audioStream_ == nullptr) throw HostFailure("video: out of memory");
        audioStream_->time_base = audio_->time_base;
        check(avcodec_parameters_from_context(audioStream_->codecpar, audio_), "cannot describe the audio stream");

        AVChannelLayout sourceLayout{};
        av_channel_layout_default(&sourceLayout, clip_.channels);
        check(swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate,
                                  &sourceLayout, AV_SAMPLE_FMT_FLTP, clip_.sampleRate, 0, nullptr),
              "cannot set up the audio conversion");
        check(swr_init(resampler_), "cannot set up the audio conversion");
        // A frame_size of 0 means the encoder takes any number of samples at a time, so 1024 is
        // used as the step.
        frameSize_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;
        fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, clip_.channels, frameSize_);
        sound_ = av_frame_alloc();
        if (fifo_ == nullptr || sound_ == nullptr) throw HostFailure("video: out of memory");
    }

    // Sends one frame, or null to flush, and then takes out every packet that is ready. EAGAIN
    // means the encoder wants more input, and EOF that the flush is complete. Emptying it each
    // time keeps it ready to accept the next frame.
    void encode(AVCodecContext* context, AVStream* stream, AVFrame* frame) {
        check(avcodec_send_frame(context, frame), "encoding failed");
        for (;;) {
            const int received = avcodec_receive_packet(context, packet_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received, "encoding failed");
            av_packet_rescale_ts(packet_, context->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            check(av_interleaved_write_frame(format_, packet_), "writing the file failed");
            // Output is buffered, so a full disk may show only in pb->error and not in the call's
            // result. Checking it here stops the work early.
            if (format_->pb != nullptr && format_->pb->error < 0) check(format_->pb->error, "writing the file failed");
        }
    }

    // Converts the clip into the FIFO and encodes whole codec frames from it
    // until the track reaches sample `until` (at the codec's rate), or all of
    // it when the clip is used up; the last frame may be short.
    void soundUntil(int64_t until) {
        constexpr int kChunk = 4096;
        std::vector<float> planes(static_cast<size_t>(kChunk) * clip_.channels);
        while (soundSent_ < until) {
            if (av_audio_fifo_size(fifo_) < frameSize_ && !soundDrained_) {
                const int count = static_cast<int>(std::min<int64_t>(kChunk, soundFrames_ - soundRead_));
                std::vector<uint8_t*> out(static_cast<size_t>(clip_.channels));
                const int room = swr_get_out_samples(resampler_, std::max(count, 0));
                check(room, "audio conversion failed");
                // The clip used up and nothing held back in the resampler:
                // whatever the FIFO still has is the last frame. (The FIFO
                // grows by itself as it is written; asking it for zero
                // samples more is an error.)
                if (count <= 0 && room == 0) {
                    soundDrained_ = true;
                    continue;
                }
                int linesize = 0;
                std::vector<uint8_t> buffer(static_cast<size_t>(
                    av_samples_get_buffer_size(&linesize, clip_.channels, std::max(room, 1), audio_->sample_fmt, 1)));
                check(av_samples_fill_arrays(out.data(), &linesize, buffer.data(), clip_.channels, std::max(room, 1),
                                             audio_->sample_fmt, 1),
                      "audio conversion failed");
                int made = 0;
                if (count > 0) {
                    std::vector<const uint8_t*> in(static_cast<size_t>(clip_.channels));
                    for (int32_t c = 0; c < clip_.channels; ++c) {
                        float* plane = planes.data() + static_cast<size_t>(c) * kChunk;
                        copyChannel(clip_, c, soundRead_, count, plane);
                        in[static_cast<size_t>(c)] = reinterpret_cast<const uint8_t*>(plane);
                    }
                    soundRead_ += count;
                    made = swr_convert(resampler_, out.data(), room, in.data(), count);
                } else {
                    made = swr_convert(resampler_, out.data(), room, nullptr, 0);
                    if (made <= 0) soundDrained_ = true;
                }
                check(made, "audio conversion failed");
                if (made > 0)
                    check(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), made),
                          "cannot buffer the converted sound");
            }
            if (soundDrained_ && !soundPadded_) padTrack();
            const int available = av_audio_fifo_size(fifo_);
            if (available == 0 && soundDrained_) return;
            if (available < frameSize_ && !soundDrained_) continue;
            const int take = std::min(available, frameSize_);
            av_frame_unref(sound_);
            sound_->nb_samples = take;
            sound_->format = audio_->sample_fmt;
            sound_->sample_rate = audio_->sample_rate;
            check(av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout), "cannot make an audio frame");
            check(av_frame_get_buffer(sound_, 0), "cannot make an audio frame");
            check(av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), take), "audio conversion failed");
            sound_->pts = soundSent_;
            soundSent_ += take;
            encode(audio_, audioStream_, sound_);
        }
    }

    // Silence after the resampler's last samples, up to the track's length
    // at the codec's rate rounded up: a sound of less than one sample there
    // (one sample of 192 kHz made 48 kHz) still gives a track of one.
    void padTrack() {
        soundPadded_ = true;
        const int64_t length =
            std::max<int64_t>(1, av_rescale_rnd(soundFrames_, audio_->sample_rate, clip_.sampleRate, AV_ROUND_UP));
        const int64_t missing = length - soundSent_ - av_audio_fifo_size(fifo_);
        if (missing <= 0) return;
        uint8_t** silence = nullptr;
        check(av_samples_alloc_array_and_samples(&silence, nullptr, clip_.channels, static_cast<int>(missing),
                                                 audio_->sample_fmt, 0),
              "cannot make the track's last samples");
        av_samples_set_silence(silence, 0, static_cast<int>(missing), clip_.channels, audio_->sample_fmt);
        const int written = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(silence), static_cast<int>(missing));
        av_freep(&silence[0]);
        av_freep(&silence);
        check(written, "cannot buffer the converted sound");
    }

    VideoParameters parameters_;
    const AudioClip& clip_;
    int64_t soundFrames_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFormatContext* source_ = nullptr;  // the file whose sound is copied
    int sourceStream_ = -1;
    AVPacket* copied_ = nullptr;
    bool haveCopied_ = false;  // copied_ holds the next packet, not yet due
    int frameSize_ = 0;
    int64_t framesWritten_ = 0;
    int64_t soundRead_ = 0;  // clip frames handed to the resampler
    int64_t soundSent_ = 0;  // samples handed to the encoder, at its rate
    bool soundDrained_ = false;
    bool soundPadded_ = false;

    struct Drawn {
        int64_t index = 0;
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
    };

    std::vector<std::thread> converters_;
    std::thread encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Drawn> drawn_;                   // written, not yet converted
    std::map<int64_t, AVFrame*> converted_;     // converted, waiting for their turn to be encoded
    std::vector<AVFrame*> freeFrames_;          // encoded, to convert the next ones into
    std::vector<std::vector<uint32_t>> spare_;  // buffers to copy the next frames into
    int64_t framesQueued_ = 0;
    size_t inFlight_ = 0;  // written, not yet encoded
    bool closed_ = false;
    std::exception_ptr failure_;
};

}  // namespace

// Opens the source only to look at it. A file that cannot be read or has no sound gives false and
// not an error.
bool soundCanBeCopied(const std::string& path, const VideoContainer& container) {
    AVFormatContext* source = nullptr;
    if (avformat_open_input(&source, path.c_str(), nullptr, nullptr) < 0) return false;
    bool copyable = false;
    if (avformat_find_stream_info(source, nullptr) >= 0) {
        const int stream = av_find_best_stream(source, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVOutputFormat* muxer = av_guess_format(container.muxer, nullptr, nullptr);
        if (stream >= 0 && muxer != nullptr) {
            const AVCodecID codec = source->streams[stream]->codecpar->codec_id;
            // The raw PCM codec ids lie between these two. Uncompressed sound is refused here even
            // when the container could hold it.
            const bool rawSamples = codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
            // Only a definite yes from the muxer counts; a negative answer, meaning it cannot
            // tell, gives false.
            copyable = !rawSamples && avformat_query_codec(muxer, codec, FF_COMPLIANCE_NORMAL) == 1;
        }
    }
    avformat_close_input(&source);
    return copyable;
}

std::unique_ptr<FrameWriter> makeVideoWriter(const std::string& path, const VideoParameters& parameters,
                                             const AudioClip& clip, int64_t soundFrames) {
    return std::make_unique<VideoWriter>(path, parameters, clip, soundFrames);
}

}  // namespace brandolis::host
