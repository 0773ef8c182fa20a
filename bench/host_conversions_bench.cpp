// SPDX-License-Identifier: MIT
// The host's hand-written picture conversions against libswscale's, on real
// fire: RGB to 4:2:0 for y4m at 4K (per frame, written to /dev/null), and the
// --scale upscaling from a third of 1080p. Beside the times, each reports how
// close it comes: the PSNR of the 4:2:0 picture brought back to RGB by one
// and the same decoder, and of the upscaled fire against the fire drawn at
// the full size is no fair figure (it is another fire), so the upscalers are
// compared with each other.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/risen_fire.h"
#include "hosts/cli/output/y4m_writer.h"
#include "hosts/cli/output/yuv.h"
#include "hosts/cli/output/yuv420.h"
#include "hosts/common/smooth_scale.h"

namespace {

using namespace brandolis::host;

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    const double mean = squares / (3.0 * static_cast<double>(a.size()));
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// 4:2:0 back to RGB the way a player does it: BT.601 studio range, chroma
// interpolated bilinearly.
std::vector<uint32_t> backToRgb(const std::vector<uint8_t>& planes, int32_t width, int32_t height) {
    SwsContext* context =
        sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR0,
                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_ITU601), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
    const int32_t chromaWidth = (width + 1) / 2;
    const uint8_t* from[3] = {
        planes.data(), planes.data() + static_cast<size_t>(width) * height,
        planes.data() + static_cast<size_t>(width) * height + static_cast<size_t>(chromaWidth) * ((height + 1) / 2)};
    const int fromStride[3] = {width, chromaWidth, chromaWidth};
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
    const int toStride[1] = {width * 4};
    sws_scale(context, from, fromStride, 0, height, to, toStride);
    sws_freeContext(context);
    for (uint32_t& p : rgb) p &= 0xFFFFFF;
    return rgb;
}

void y4mFrame(benchmark::State& state, YuvConversion conversion) {
    constexpr int32_t kWidth = 3840;
    constexpr int32_t kHeight = 2160;
    const std::vector<uint32_t> fire = brandolis::bench::risenFire(kWidth, kHeight);
    const FrameView view{fire.data(), kWidth, kHeight, kWidth};
    FILE* sink = std::fopen("/dev/null", "wb");
    auto writer = makeY4mWriter(sink, kWidth, kHeight, 30, conversion);
    for (auto _ : state) writer->write(view);
    writer->finish();
    std::fclose(sink);

    std::vector<uint8_t> planes(yuv420Bytes(kWidth, kHeight));
    if (conversion == YuvConversion::Hand)
        yuv420ByHand(view, planes.data());
    else
        Yuv420Scaler(kWidth, kHeight).convert(view, planes.data());
    state.counters["psnr_dB"] = psnr(backToRgb(planes, kWidth, kHeight), fire);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// --scale 3 at 1080p: the module's 640x360 to the picture.
void upscale(benchmark::State& state, int flags) {
    constexpr int32_t kWidth = 1920;
    constexpr int32_t kHeight = 1080;
    const std::vector<uint32_t> small = brandolis::bench::risenFire(kWidth / 3, kHeight / 3);
    std::vector<uint32_t> big(static_cast<size_t>(kWidth) * kHeight);
    std::vector<uint32_t> hand(big.size());
    scaleSmoothly(small.data(), kWidth / 3, kHeight / 3, kWidth / 3, hand.data(), kWidth, kHeight, kWidth);
    SwsContext* context = flags == 0
                              ? nullptr
                              : sws_getContext(kWidth / 3, kHeight / 3, AV_PIX_FMT_BGR0, kWidth, kHeight,
                                               AV_PIX_FMT_BGR0, flags | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(small.data())};
    const int fromStride[1] = {kWidth / 3 * 4};
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(big.data())};
    const int toStride[1] = {kWidth * 4};
    for (auto _ : state) {
        if (context == nullptr)
            scaleSmoothly(small.data(), kWidth / 3, kHeight / 3, kWidth / 3, big.data(), kWidth, kHeight, kWidth);
        else
            sws_scale(context, from, fromStride, 0, kHeight / 3, to, toStride);
        benchmark::DoNotOptimize(big.data());
    }
    sws_freeContext(context);
    for (uint32_t& p : big) p &= 0xFFFFFF;
    state.counters["psnr_vs_hand_dB"] = psnr(big, hand);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(y4mFrame, hand / 3840x2160, YuvConversion::Hand)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(y4mFrame, swscale / 3840x2160, YuvConversion::Swscale)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upscale, hand_bilinear / 640x360_to_1920x1080, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upscale, swscale_bilinear / 640x360_to_1920x1080, SWS_BILINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upscale, swscale_bicubic / 640x360_to_1920x1080, SWS_BICUBIC)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
