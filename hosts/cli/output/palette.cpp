// SPDX-License-Identifier: MIT
// Median cut over a frame's own colours.
#include "hosts/cli/output/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace brandolis::host {

namespace {

// Reduces a frame to a palette and one index per pixel. quantiseFrame sorts the pixels into
// distinct colours with their counts; when these fit in the palette they are used exactly,
// otherwise medianCut builds one. medianCut splits runs of the colour list, described by Box, and
// takes the mean of each run as an entry. The palette index is worked out once per distinct
// colour, then looked up for each pixel.
struct ColourCount {
    uint32_t colour;
    uint32_t count;
};

// Channel 0 is red (shift 16), 1 is green (shift 8) and 2 is blue (shift 0).
int channelOf(uint32_t colour, int channel) { return static_cast<int>((colour >> (16 - 8 * channel)) & 0xFF); }

// A run of ColourCounts and the span of each channel over it.
struct Box {
    // begin and end are a half-open range of indices into the colour list. Splits reorder entries
    // only inside one box, so the ranges of the others stay valid.
    size_t begin;
    size_t end;
    std::array<int, 3> low;
    std::array<int, 3> high;

    int widestChannel() const {
        int widest = 0;
        // The comparison is strict, so on a tie the earlier channel wins, red before green before
        // blue.
        for (int c = 1; c < 3; ++c)
            if (high[c] - low[c] > high[widest] - low[widest]) widest = c;
        return widest;
    }
    int width() const { return high[widestChannel()] - low[widestChannel()]; }
};

Box makeBox(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
    // low starts at the top and high at the bottom, so the first colour sets both. An empty run
    // would keep a negative width; medianCut makes none from a list that is not empty.
    Box box{begin, end, {255, 255, 255}, {0, 0, 0}};
    for (size_t i = begin; i < end; ++i)
        for (int c = 0; c < 3; ++c) {
            box.low[c] = std::min(box.low[c], channelOf(colours[i].colour, c));
            box.high[c] = std::max(box.high[c], channelOf(colours[i].colour, c));
        }
    return box;
}

// The mean weighted by pixel count, each channel rounded to the nearest: 10 three times and 20
// once give (50 + 2) / 4 = 13. The run must not be empty, since total is the divisor.
uint32_t meanColour(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
    uint64_t sums[3] = {0, 0, 0};
    uint64_t total = 0;
    for (size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c)
            sums[c] += static_cast<uint64_t>(channelOf(colours[i].colour, c)) * colours[i].count;
        total += colours[i].count;
    }
    uint32_t mean = 0;
    for (int c = 0; c < 3; ++c) mean |= static_cast<uint32_t>((sums[c] + total / 2) / total) << (16 - 8 * c);
    return mean;
}

// The squared distance is enough for comparing, so no root is taken. Its largest value, 3 × 255 ×
// 255 = 195075, fits an int.
int distance(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = channelOf(a, c) - channelOf(b, c);
        sum += d * d;
    }
    return sum;
}

// Reorders the list it is given, which must not be empty.
std::vector<uint32_t> medianCut(std::vector<ColourCount>& colours) {
    std::vector<Box> boxes{makeBox(colours, 0, colours.size())};
    while (boxes.size() < kMaxPaletteSize) {
        // Splitting the widest box first bounds the worst error of any colour.
        auto widest = std::max_element(boxes.begin(), boxes.end(),
                                       [](const Box& a, const Box& b) { return a.width() < b.width(); });
        // Width 0 means every box is down to a single colour and nothing is left to split.
        // quantiseFrame calls this with more distinct colours than the palette holds, so there
        // some box can still be split.
        if (widest->width() == 0) break;
        // A copy, because the first half overwrites this box and push_back may move the vector and
        // invalidate the iterator.
        const Box box = *widest;
        const int channel = box.widestChannel();
        // The middle of the range, whatever the pixel counts are. With width above 0 it is at
        // least low and below high, so both halves get a colour: 10 and 11 give 10, which sends 10
        // to the first half and 11 to the second.
        const int middle = (box.low[channel] + box.high[channel]) / 2;
        auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
        auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
        auto split = std::partition(
            first, last, [&](const ColourCount& entry) { return channelOf(entry.colour, channel) <= middle; });
        const auto splitAt = static_cast<size_t>(split - colours.begin());
        *widest = makeBox(colours, box.begin, splitAt);
        boxes.push_back(makeBox(colours, splitAt, box.end));
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes) palette.push_back(meanColour(colours, box.begin, box.end));
    return palette;
}

// The first entry wins a tie, and an exact match ends the search. The index is returned in a byte,
// so the palette may have at most 256 entries.
uint8_t nearestEntry(const std::vector<uint32_t>& palette, uint32_t colour) {
    size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette.size() && bestDistance > 0; ++i) {
        const int d = distance(palette[i], colour);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace

IndexedFrame quantiseFrame(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    std::vector<uint32_t> sorted;
    sorted.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Only width pixels of each row are taken, as pitch may be larger, and the top byte is masked
    // off so that it cannot make equal colours differ.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
            sorted.push_back(pixels[static_cast<std::ptrdiff_t>(row) * pitch + x] & 0xFFFFFF);
    std::sort(sorted.begin(), sorted.end());

    std::vector<ColourCount> colours;
    for (uint32_t colour : sorted) {
        // Sorting has put equal colours side by side, so comparing with the last entry is enough
        // to count them in one pass.
        if (colours.empty() || colours.back().colour != colour) colours.push_back({colour, 0});
        ++colours.back().count;
    }
    // Stays in ascending order, which the binary search at the end relies on; entryOfUnique runs
    // parallel to it.
    std::vector<uint32_t> unique;
    unique.reserve(colours.size());
    for (const ColourCount& entry : colours) unique.push_back(entry.colour);

    IndexedFrame frame;
    std::vector<uint8_t> entryOfUnique(unique.size());
    if (unique.size() <= kMaxPaletteSize) {
        frame.palette = unique;
        for (size_t i = 0; i < unique.size(); ++i) entryOfUnique[i] = static_cast<uint8_t>(i);
    } else {
        std::vector<ColourCount> working = colours;
        frame.palette = medianCut(working);
        // An entry is a mean and need not be a colour of the frame. The nearest one over the whole
        // palette is taken, which may come from another box than the colour's own.
        for (size_t i = 0; i < unique.size(); ++i) entryOfUnique[i] = nearestEntry(frame.palette, unique[i]);
    }

    frame.indices.reserve(sorted.size());
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t colour = pixels[static_cast<std::ptrdiff_t>(row) * pitch + x] & 0xFFFFFF;
            // The search finds the colour itself, because unique was built from these same pixels
            // with the same mask.
            const auto at = std::lower_bound(unique.begin(), unique.end(), colour) - unique.begin();
            frame.indices.push_back(entryOfUnique[static_cast<size_t>(at)]);
        }
    return frame;
}

}  // namespace brandolis::host
