// SPDX-License-Identifier: MIT
// The hosts' smooth upscale on each of its paths against libswscale's bilinear
// and bicubic, one thread and several, from the module's area at scales 2, 3,
// 4 and 6 to 1080p and 4K, beside a memset of the output as the floor. The
// time is the wall clock's, so that swscale's threads count as they run: pin
// a run with taskset to one core to read ours, to several for swscale's.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "bench/risen_fire.h"
#include "hosts/common/smooth_scale.h"
#include "hosts/common/smooth_scale_paths.h"

namespace {

using namespace brandolis::host;

// Times enlarging one fire picture to a full output, with the module's own scaler and with
// libswscale, beside a plain memset. registerAll builds an Upscale for each output height and
// scale and hands it by value to the benchmark functions, which run later from main. Each function
// prepares its pictures before the timed loop and ends in setProcessed, so the results share one
// measure, time per output pixel. The width and height are the output's; the source size is
// derived by dividing by the scale, which is exact for the sizes registered here.
struct Upscale {
    int32_t width, height, scale;
    int32_t fromWidth() const { return width / scale; }
    int32_t fromHeight() const { return height / scale; }
};

void setProcessed(benchmark::State& state, const Upscale& u) {
    // Widening the iteration count first makes the whole product 64-bit; at 3840x2160 a 32-bit one
    // would overflow by the 259th iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * u.width * u.height);
    // kIsRate divides the pixels by the elapsed time and kInvert turns that over into time per
    // pixel: one 1920x1080 picture in 2.0736 ms comes to 1e-9 s.
    state.counters["ns/pixel_out"] = benchmark::Counter(double(state.iterations()) * u.width * u.height,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ours(benchmark::State& state, Upscale u, SmoothScalePath path) {
    // Paths are registered without asking whether they can run, so the check falls here; returning
    // before the loop reports the benchmark as skipped.
    if (!setSmoothScalePathForTesting(path)) {
        state.SkipWithError("this build or CPU lacks the path");
        return;
    }
    // The source is drawn outside the loop, so the 150 frames behind it are not timed.
    const std::vector<uint32_t> small = brandolis::bench::risenFire(u.fromWidth(), u.fromHeight());
    std::vector<uint32_t> big(static_cast<size_t>(u.width) * u.height);
    for (auto _ : state) {
        scaleSmoothly(small.data(), u.fromWidth(), u.fromHeight(), u.fromWidth(), big.data(), u.width, u.height,
                      u.width);
        // These two calls make the compiler treat the output as read, so it can't drop the writes
        // being measured.
        benchmark::DoNotOptimize(big.data());
        benchmark::ClobberMemory();
    }
    // The path set above outlives this function's loop, so it is undone before another benchmark
    // runs.
    resetSmoothScalePathForTesting();
    setProcessed(state, u);
}

// The floor: the output's bytes written and nothing worked out.
void memsetOutput(benchmark::State& state, Upscale u) {
    // Filling the vector writes to all of it, so its pages are touched before the first timed
    // pass.
    std::vector<uint32_t> big(static_cast<size_t>(u.width) * u.height, 1);
    for (auto _ : state) {
        std::memset(big.data(), 0, big.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(big.data());
        benchmark::ClobberMemory();
    }
    setProcessed(state, u);
}

// The pixels belong to a vector; without a callback of its own, av_buffer_create would have FFmpeg
// free them.
void noFree(void*, uint8_t*) {}

// A frame over memory of ours, as sws_scale_frame writes into a frame's
// buffers and would allocate its own where it has none.
AVFrame* frameOver(uint32_t* pixels, int32_t width, int32_t height) {
    // This allocates only the frame's fields, no picture memory. The caller frees the frame and
    // keeps the pixels alive until then.
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_BGR0;
    frame->data[0] = reinterpret_cast<uint8_t*>(pixels);
    // The line size is in bytes, four to a pixel with no padding: 1920 pixels give 7680.
    frame->linesize[0] = width * 4;
    // The frame owns this reference, and av_frame_free drops it, which ends in noFree.
    frame->buf[0] = av_buffer_create(frame->data[0], size_t(width) * height * 4, noFree, nullptr, 0);
    return frame;
}

void swscale(benchmark::State& state, Upscale u, int flags) {
    const int threads = static_cast<int>(state.range(0));
    std::vector<uint32_t> small = brandolis::bench::risenFire(u.fromWidth(), u.fromHeight());
    std::vector<uint32_t> big(static_cast<size_t>(u.width) * u.height);
    // The context is allocated bare and set up through options because the thread count has to be
    // in place before sws_init_context.
    SwsContext* context = sws_alloc_context();
    av_opt_set_int(context, "srcw", u.fromWidth(), 0);
    av_opt_set_int(context, "srch", u.fromHeight(), 0);
    av_opt_set_int(context, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(context, "dstw", u.width, 0);
    av_opt_set_int(context, "dsth", u.height, 0);
    av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(context, "sws_flags", flags | SWS_ACCURATE_RND, 0);
    av_opt_set_int(context, "threads", threads, 0);
    // No frames exist yet at this point, so the context is all there is to release.
    if (sws_init_context(context, nullptr, nullptr) < 0) {
        state.SkipWithError("swscale refused the sizes");
        sws_freeContext(context);
        return;
    }
    AVFrame* from = frameOver(small.data(), u.fromWidth(), u.fromHeight());
    AVFrame* to = frameOver(big.data(), u.width, u.height);
    for (auto _ : state) {
        sws_scale_frame(context, to, from);
        benchmark::DoNotOptimize(big.data());
        benchmark::ClobberMemory();
    }
    // The frames go before the vectors they point into, which are destroyed when the function
    // returns.
    av_frame_free(&from);
    av_frame_free(&to);
    sws_freeContext(context);
    setProcessed(state, u);
}

void registerAll() {
    const std::pair<SmoothScalePath, const char*> paths[] = {{SmoothScalePath::Reference, "reference"},
                                                             {SmoothScalePath::Plain, "plain"},
                                                             {SmoothScalePath::Avx2, "avx2"},
                                                             {SmoothScalePath::Avx512, "avx512"}};
    for (int32_t height : {1080, 2160})
        for (int32_t scale : {2, 3, 4, 6}) {
            // The widths come out whole: 1080 * 16 / 9 = 1920 and 2160 * 16 / 9 = 3840.
            const Upscale u{height * 16 / 9, height, scale};
            const std::string size = std::to_string(u.fromWidth()) + "x" + std::to_string(u.fromHeight()) + "_to_" +
                                     std::to_string(u.width) + "x" + std::to_string(u.height);
            // The memset depends on the output size alone, so it is registered at one scale per
            // height. Its name keeps what follows "_to_": "960x540_to_1920x1080" becomes
            // "1920x1080".
            if (scale == 2)
                benchmark::RegisterBenchmark(("upscale/memset_floor/" + size.substr(size.find("_to_") + 4)).c_str(),
                                             memsetOutput, u)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            for (const auto& [path, name] : paths)
                benchmark::RegisterBenchmark(("upscale/" + std::string(name) + "/" + size).c_str(), ours, u, path)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            // Each Arg makes a benchmark of its own, and swscale reads the value back as
            // state.range(0), its thread count.
            for (const auto& [flags, name] :
                 {std::pair{SWS_BILINEAR, "swscale_bilinear"}, {SWS_BICUBIC, "swscale_bicubic"}})
                benchmark::RegisterBenchmark(("upscale/" + std::string(name) + "/" + size).c_str(), swscale, u, flags)
                    ->ArgName("threads")
                    ->Arg(1)
                    ->Arg(4)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
        }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    // Takes the library's own flags out of argv, so whatever is left over is unrecognized and ends
    // the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
