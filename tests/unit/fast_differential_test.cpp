// SPDX-License-Identifier: MIT
// Every fast path against the reference on random scenes: whole frame
// sequences with pauses, reloads, colour changes and size changes, compared
// pixel for pixel, cell for cell. Seeded afresh on each run, and bounded in
// time; a failure names its seed, and BRANDOLIS_DIFF_SEED=<seed> replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colours_for.h"
#include "fire/propagation/propagation.h"
#include "module_fixture.h"

namespace brandolis::testing {
namespace {

struct FrameStep {
    int size;               // which of the scenario's two sizes
    uint32_t pauseMs;       // before the frame
    int repaint;            // the host draws into its area before the frame: 0 not, 1 noise, 2 flat colour,
                            // 3 noise in bands of rows, each band with its own channels
    uint8_t first, second;  // the level bytes
    ColourSettings colours;
};

struct Size {
    int32_t width, height, pitch;
};

struct Scenario {
    Size sizes[2];
    uint64_t pictureSeed;
    std::vector<FrameStep> frames;
};

std::string describe(const Scenario& s) {
    std::ostringstream out;
    for (const Size& z : s.sizes) out << z.width << "x" << z.height << " pitch " << z.pitch << "; ";
    out << s.frames.size() << " frames:";
    for (const FrameStep& f : s.frames) {
        out << " [size " << f.size << ", " << f.pauseMs << " ms"
            << (f.repaint == 1   ? ", noise"
                : f.repaint == 2 ? ", flat"
                : f.repaint == 3 ? ", bands"
                                 : "")
            << ", levels " << int(f.first) << "/" << int(f.second) << ", colours custom " << f.colours.customColour
            << " seed " << std::hex << f.colours.seedColour << std::dec << " dominant " << f.colours.dominantChannel
            << " peak " << f.colours.channelPeak << "]";
    }
    return out.str();
}

// What a frame leaves behind, all of it: the host's words (the area, the gaps
// between its rows and the guards around it), the FireBuffer and FireRandom.
struct Snapshot {
    std::vector<uint32_t> host;
    std::vector<uint32_t> cells;
    uint32_t random;
};

class Generator {
public:
    explicit Generator(uint64_t seed) : rng_(seed) {}

    Scenario scenario(int32_t width) {
        Scenario s{};
        s.sizes[0] = size(width);
        s.sizes[1] = size(chance(20) ? anyWidth() : width);
        s.pictureSeed = rng_();
        ColourSettings colours = anyColours();
        const int frames = int(below(6)) + 1;
        for (int i = 0; i < frames; ++i) {
            if (chance(15)) colours = anyColours();
            const uint32_t pauses[] = {20, 20, 20, 150, 100, 101, 5000};
            s.frames.push_back(
                {chance(15) ? 1 : 0, pauses[below(7)], int(below(4)), uint8_t(rng_()), uint8_t(rng_()), colours});
        }
        return s;
    }

    int32_t anyWidth() {
        if (chance(70)) return int32_t(below(64)) + 1;
        return int32_t(below(480)) * 2 + 65;  // odd, 65 to 1023
    }

private:
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint32_t below(uint32_t n) { return uint32_t(rng_() % n); }

    Size size(int32_t width) {
        // Wide areas get fewer rows, which keeps the reference's time in
        // bounds and still takes many past 76,800 pixels (fire depth 100).
        const int32_t tallest = width <= 64 ? 300 : std::min<int32_t>(300, 150000 / width);
        const int32_t height = int32_t(below(uint32_t(tallest) + 1));
        int32_t pitch = width;
        const uint32_t kind = below(100);
        if (kind < 25)
            pitch = width + int32_t(below(7)) + 1;
        else if (kind < 50)
            pitch = -(width + int32_t(below(4)));
        else if (kind < 55)
            pitch = int32_t(below(uint32_t(width))) * (chance(50) ? 1 : -1);  // rows overlap
        return {width, height, pitch};
    }

    ColourSettings anyColours() {
        ColourSettings c{};
        c.customColour = chance(50) ? 1 : 0;
        // Often without one channel or two, which the kernels then leave alone.
        const uint32_t channelMasks[] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFF00u, 0x00FF00FFu,
                                         0x0000FFFFu, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
        c.seedColour = uint32_t(rng_()) & channelMasks[below(8)];
        c.dominantChannel = below(3);
        // 0 before any load, 1 and 2 on the edge of cooling nothing, 255 after
        // a load of zeros; 600 lies outside what a load gives, and cools all.
        const uint32_t peaks[] = {0, 1, 2, 255, 255, 600, below(256), below(256)};
        c.channelPeak = peaks[below(8)];
        return c;
    }

    std::mt19937_64 rng_;
};

std::vector<Snapshot> play(const Scenario& s, PropagationPath path) {
    resetFireStateForTesting();
    fireRandomSeed(1);
    fakeNow() = {1700000000, 0};
    EXPECT_TRUE(setPropagationPathForTesting(path));
    std::vector<HostArea> areas;
    for (const Size& z : s.sizes) areas.emplace_back(z.width, z.height, z.pitch);
    std::mt19937_64 pictures(s.pictureSeed);
    std::vector<Snapshot> snapshots;
    for (const FrameStep& f : s.frames) {
        HostArea& area = areas[size_t(f.size)];
        if (f.repaint) {
            // Bits 24-31 set too: a reload takes them in, and they must count for
            // nothing. Flat pictures give sums at the top of the range and means
            // that meet the threshold exactly.
            const uint32_t flats[] = {0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, uint32_t(pictures())};
            const uint32_t flat = flats[pictures() % 4];
            // Bands: channels that the rows below lack turn up higher up, at
            // times in a row's last cells or first ones only.
            uint32_t bandMask = 0;
            int32_t bandColumns = 0;
            for (int32_t r = area.height - 1; r >= 0; --r) {
                if (pictures() % 8 == 0) {
                    bandMask =
                        uint32_t(pictures()) & (0xFF000000u | (0x00FF0000u * (pictures() % 2)) |
                                                (0x0000FF00u * (pictures() % 2)) | (0x000000FFu * (pictures() % 2)));
                    bandColumns = int32_t(pictures() % 4);
                }
                for (int32_t x = 0; x < area.width; ++x) {
                    uint32_t pixel = f.repaint == 1 ? uint32_t(pictures()) : flat;
                    if (f.repaint == 3) {
                        const bool inBand = bandColumns == 0 || (bandColumns == 1 && x >= area.width - 2) ||
                                            (bandColumns == 2 && x < 2) || bandColumns == 3;
                        pixel = inBand ? uint32_t(pictures()) & bandMask : 0;
                    }
                    area.at(r, x) = pixel;
                }
            }
        }
        setColourSettingsForTesting(f.colours);
        advanceClock(f.pauseMs);
        const auto data = frameDataWithLevels(f.first, f.second);
        area.draw(data.data());
        snapshots.push_back({area.words, fireBufferCells(), fireRandomState()});
    }
    return snapshots;
}

// The first difference, in words a reader can find.
std::string firstDifference(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, const char* what) {
    if (want.size() != got.size()) return std::string(what) + " sizes differ";
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] != got[i]) {
            std::ostringstream out;
            out << what << " word " << i << ": reference " << std::hex << want[i] << ", path " << got[i];
            return out.str();
        }
    }
    return {};
}

// A large area's two frames, the second a quieter one after a pause of 20 ms:
// the host's words and the FireBuffer as the reference makes them, else the
// first difference, named with `where`.
std::string largeAreaDifference(const Size& size, uint64_t pictureSeed, const ColourSettings& colours,
                                PropagationPath path, const std::string& where) {
    Scenario s{};
    s.sizes[0] = s.sizes[1] = size;
    s.pictureSeed = pictureSeed;
    s.frames = {{0, 20, 0, 255, 255, colours}, {0, 20, 1, 90, 0, colours}};
    const auto want = play(s, PropagationPath::reference);
    const auto got = play(s, path);
    for (size_t f = 0; f < want.size(); ++f) {
        std::string difference = firstDifference(want[f].host, got[f].host, "host");
        if (difference.empty()) difference = firstDifference(want[f].cells, got[f].cells, "FireBuffer");
        if (!difference.empty()) return where + " frame " + std::to_string(f + 1) + ": " + difference;
    }
    return {};
}

uint64_t seedForThisRun() {
    if (const char* fixed = std::getenv("BRANDOLIS_DIFF_SEED")) return std::strtoull(fixed, nullptr, 0);
    return (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
}

class FastPathMatchesReference : public ModuleTest, public ::testing::WithParamInterface<PropagationPath> {
protected:
    void TearDown() override {
        resetPropagationPathForTesting();
        resetStripColumnsForTesting();
        resetStreamZerosFromBytesForTesting();
        ModuleTest::TearDown();
    }
};

TEST_P(FastPathMatchesReference, OnRandomScenes) {
    const PropagationPath path = GetParam();
    if (!propagationPathAvailable(path)) GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(path);

    const uint64_t seed = seedForThisRun();
    Generator generate(seed);
    // Every width up to 64 and a few wide odd ones come first, every run; then
    // random scenes until the time is up.
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 64; ++w) widths.push_back(w);
    for (int32_t w : {65, 77, 127, 255, 257, 321, 641, 1023}) widths.push_back(w);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (size_t n = 0; n < widths.size() || std::chrono::steady_clock::now() < deadline; ++n) {
        const Scenario s = generate.scenario(n < widths.size() ? widths[n] : generate.anyWidth());
        const auto want = play(s, PropagationPath::reference);
        const auto got = play(s, path);
        for (size_t f = 0; f < want.size(); ++f) {
            std::string difference = firstDifference(want[f].host, got[f].host, "host");
            if (difference.empty()) difference = firstDifference(want[f].cells, got[f].cells, "FireBuffer");
            if (difference.empty() && want[f].random != got[f].random) difference = "FireRandom state";
            ASSERT_TRUE(difference.empty())
                << propagationPathName(path) << " differs after frame " << f + 1 << ", " << difference << "\n  scene "
                << n << ": " << describe(s) << "\n  replay with BRANDOLIS_DIFF_SEED=" << seed;
        }
    }
}

// Areas whose rows above the fire depth take 16 MiB or more, which the vector
// paths clear with streaming stores: rows in one span, rows with gaps between
// them (each row's start and end unaligned in turn), and rows upside down; and
// one just short of it, cleared with memset. Then narrow areas with many black
// rows, streamed from any size on, whose zeros come many at each step of the
// fire's rows, at widths of one vector, a vector and one, and two vectors; and
// narrow rows with gaps, streamed row by row from unaligned starts.
TEST_P(FastPathMatchesReference, OnLargeAreas) {
    const PropagationPath path = GetParam();
    if (!propagationPathAvailable(path)) GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(path);
    struct Case {
        Size size;
        bool streamedFromAnySize;
    };
    const Case cases[] = {
        {{2048, 2148, 2048}, false}, {{2048, 2200, 2051}, false}, {{2048, 2200, -2048}, false},
        {{2048, 2147, 2048}, false}, {{16, 6000, 16}, true},      {{17, 5000, -17}, true},
        {{32, 4000, 32}, true},      {{33, 3000, 33}, true},      {{16, 4801, 16}, true},
        {{64, 2001, -64}, true},     {{19, 3000, 23}, true},      {{37, 2000, -41}, true},
    };
    for (const auto& [size, streamedFromAnySize] : cases) {
        if (streamedFromAnySize) setStreamZerosFromBytesForTesting(0);
        const std::string where =
            std::to_string(size.width) + "x" + std::to_string(size.height) + " pitch " + std::to_string(size.pitch);
        const std::string difference = largeAreaDifference(size, 7, coloursFor(0, 0, 0), path, where);
        resetStreamZerosFromBytesForTesting();
        ASSERT_EQ(difference, "");
    }
}

// Wide frames go strip by strip on the paths that walk so (AVX-512's; the
// others walk whole rows whatever the strips' width). With strips narrowed to
// one vector of the widest kernel and to three, and at their own width, the
// widths below cross strip
// edges everywhere: strips of one width, a last strip wider than the rest,
// rows upside down and with gaps; and frames whose zeros are streamed, which
// walk whole rows.
TEST_P(FastPathMatchesReference, InStrips) {
    const PropagationPath path = GetParam();
    if (!propagationPathAvailable(path)) GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(path);
    Generator generate(11);
    // 0: the strips frames take.
    for (int32_t strip : {32, 96, 0}) {
        if (strip == 0)
            resetStripColumnsForTesting();
        else
            setStripColumnsForTesting(strip);
        for (int32_t width : {64, 65, 95, 96, 97, 127, 128, 191, 193, 255, 321, 641}) {
            const Scenario s = generate.scenario(width);
            const auto want = play(s, PropagationPath::reference);
            const auto got = play(s, path);
            for (size_t f = 0; f < want.size(); ++f) {
                std::string difference = firstDifference(want[f].host, got[f].host, "host");
                if (difference.empty()) difference = firstDifference(want[f].cells, got[f].cells, "FireBuffer");
                ASSERT_TRUE(difference.empty())
                    << propagationPathName(path) << " in strips of " << strip << " differs after frame " << f + 1
                    << ", " << difference << "\n  " << describe(s);
            }
        }
        for (const Size& size : {Size{2048, 1100, 2048}, Size{2047, 1100, -2051}, Size{200, 3000, 203}}) {
            if (size.width < 1000) setStreamZerosFromBytesForTesting(0);
            const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                      " in strips of " + std::to_string(strip);
            const std::string difference = largeAreaDifference(size, 5, coloursFor(200, 120, 60), path, where);
            resetStreamZerosFromBytesForTesting();
            ASSERT_EQ(difference, "");
        }
    }
    resetStripColumnsForTesting();
}

std::string pathName(const ::testing::TestParamInfo<PropagationPath>& info) { return propagationPathName(info.param); }

INSTANTIATE_TEST_SUITE_P(Paths, FastPathMatchesReference,
                         ::testing::Values(PropagationPath::plain, PropagationPath::sse2, PropagationPath::avx2,
                                           PropagationPath::avx512),
                         pathName);

}  // namespace
}  // namespace brandolis::testing
