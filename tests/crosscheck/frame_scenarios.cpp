// SPDX-License-Identifier: MIT
// The scenario table and its runner, built unchanged into every host that
// compares builds of the module.
#include "frame_scenarios.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "xorshift32.h"

namespace brandolis::crosscheck {

namespace {

const char* const zeros = "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n";
const char* const teal = "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=80\nBlue(0-255)=80\n";
const char* const orange = "[Brandolis]\nRed(0-255)=255\nGreen(0-255)=96\nBlue(0-255)=0\n";
const char* const greenish = "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=180\nBlue(0-255)=20\n";
const char* const bluish = "[Brandolis]\nRed(0-255)=30\nGreen(0-255)=0\nBlue(0-255)=200\n";
// Green is out of range: it becomes 0 and "0" is written back.
const char* const mixed = "[Brandolis]\nRed(0-255)=200\nGreen(0-255)=256\nBlue(0-255)=100\n";
// Every key rejected: default colours, everything below half of 255 cools.
const char* const rejected = "[Brandolis]\nRed(0-255)=300\nGreen(0-255)=-5\n";
const char* const empty = "";

// Frames with a pause ('g') cost real time; the rest stay quick. The scenarios
// that load no settings come first: once any is loaded the initial colours are
// gone for good.
const std::vector<FrameScenario> scenarios = {
    {"initial-colours-16x4", 16, 4, 16, 1, 0, nullptr, "......"},
    {"initial-colours-loud-24x10", 24, 10, 24, 2, 255, nullptr, "........p...."},
    {"one-pixel-1x1", 1, 1, 1, 3, 255, zeros, "..g.."},
    {"two-wide-2x3", 2, 3, 2, 4, 255, zeros, "g.g"},
    {"four-wide-pitch-5", 4, 4, 5, 5, 200, teal, "g..g."},
    {"five-wide-negative-pitch", 5, 6, -5, 6, 255, zeros, "........"},
    {"pitch-beyond-width-13x7", 13, 7, 29, 7, 180, orange, "....p..s...."},
    {"negative-wide-pitch-31x9", 31, 9, -40, 8, 255, greenish, "......g...."},
    {"no-ignition-3x120", 3, 120, 3, 9, 255, zeros, "g.g.."},
    {"blue-dominant-64x48", 64, 48, 64, 10, 255, bluish, "................"},
    {"quiet-restart-100x30", 100, 30, -100, 11, 40, rejected, "..........z....."},
    {"full-depth-320x240", 320, 240, 320, 12, 120, mixed, "....g..."},
    {"limited-depth-321x240", 321, 240, 330, 13, 255, zeros, "...g..."},
    {"depth-is-height-1000x80", 1000, 80, -1000, 14, 255, teal, "..g.."},
    {"largest-640x480", 640, 480, -672, 15, 255, empty, "........g.s."},
};

constexpr uint32_t guardWords = 16;
constexpr uint32_t untouchedWord = 0xA5A5A5A5u;
constexpr uint32_t gapMilliseconds = 150;  // comfortably more than the 100 ms a gap needs
// A quick frame later than this after the previous one may have met a gap.
constexpr std::chrono::milliseconds lateAfter{60};

// The same numbers on every platform and word size.
using Numbers = testing::Xorshift32;

// The host's buffer: the area with |pitch| words per row, guard words around it.
struct HostBuffer {
    HostBuffer(const FrameScenario& s) : width(s.width), height(s.height), pitch(s.pitch) {
        const uint32_t span = uint32_t(pitch < 0 ? -pitch : pitch);
        const uint32_t rows = height > 0 ? uint32_t(height) : 1;
        words.assign(span * (rows - 1) + uint32_t(width) + 2 * guardWords, untouchedWord);
        // With a negative pitch row 0 is the last row in memory.
        origin = words.data() + guardWords + (pitch < 0 ? span * (rows - 1) : 0);
    }
    uint32_t* row(int32_t r) { return origin + intptr_t(r) * intptr_t(pitch); }
    void paint(Numbers& numbers) {
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t x = 0; x < width; ++x) row(r)[x] = numbers.next();  // bits 24-31 too
        }
    }
    // FNV-1a over every byte, low byte of each word first.
    uint64_t hash() const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t word : words) {
            for (int shift = 0; shift < 32; shift += 8) {
                h ^= (word >> shift) & 0xFFu;
                h *= 0x100000001b3ull;
            }
        }
        return h;
    }

    int32_t width, height, pitch;
    std::vector<uint32_t> words;
    uint32_t* origin;
};

// A FrameData with host data around the level arrays: only the levels may matter.
void fillFrameData(std::vector<uint8_t>& data, Numbers& numbers, uint8_t ceiling) {
    for (uint8_t& byte : data) byte = uint8_t(numbers.next());
    for (int k = 0; k < BRANDOLIS_LEVEL_COUNT; ++k) {
        data[BRANDOLIS_FIRST_LEVELS_OFFSET + k] = uint8_t(numbers.next() % (ceiling + 1u));
        data[BRANDOLIS_SECOND_LEVELS_OFFSET + k] = uint8_t(numbers.next() % (ceiling + 1u));
    }
}

bool writeFile(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const size_t length = std::char_traits<char>::length(text);
    const bool written = std::fwrite(text, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

// One run; false when a frame meant to follow the previous one right away came
// so late that the module may have seen a frame gap.
bool runOnce(const ModuleEntries& module, const HostServices& host, const FrameScenario& scenario,
             std::vector<uint64_t>& hashes) {
    using Clock = std::chrono::steady_clock;
    Numbers numbers{scenario.seed * 2654435761u + 1u};
    HostBuffer area(scenario);
    std::vector<uint8_t> frameData(BRANDOLIS_FRAME_DATA_MIN_SIZE + 60);

    module.start();
    module.drawFrame(area.origin, 0, 0, 0, frameData.data());
    if (scenario.settings != nullptr) {
        if (!writeFile(host.settingsPath, scenario.settings)) {
            std::fprintf(stderr, "cannot write %s\n", host.settingsPath.c_str());
            std::abort();
        }
        module.loadSettings(host.settingsPath.c_str());
    }

    hashes.clear();
    bool punctual = true;
    Clock::time_point frameEnd = Clock::now();
    for (const char* step = scenario.schedule; *step != '\0'; ++step) {
        switch (*step) {
            case 'p': area.paint(numbers); break;
            case 'g':
                area.paint(numbers);
                host.pause(gapMilliseconds);
                break;
            case 's': module.start(); break;
            case 'z': module.drawFrame(area.origin, 0, 0, 0, frameData.data()); break;
            default: break;
        }
        fillFrameData(frameData, numbers, scenario.levelCeiling);
        if (*step != 'g' && Clock::now() - frameEnd > lateAfter) punctual = false;
        module.drawFrame(area.origin, area.width, area.height, area.pitch, frameData.data());
        frameEnd = Clock::now();
        hashes.push_back(area.hash());
    }
    return punctual;
}

}  // namespace

const std::vector<FrameScenario>& frameScenarios() { return scenarios; }

std::vector<uint64_t> runFrameScenario(const ModuleEntries& module, const HostServices& host,
                                       const FrameScenario& scenario) {
    // A busy machine can stall a quick frame past the gap; the scenario is
    // deterministic, so it is simply run again.
    std::vector<uint64_t> hashes;
    for (int attempt = 1; !runOnce(module, host, scenario, hashes); ++attempt) {
        if (attempt == 3) {
            std::fprintf(stderr, "%s: quick frames came late in every run\n", scenario.name);
            break;
        }
        std::fprintf(stderr, "%s: a quick frame came late, running it again\n", scenario.name);
    }
    return hashes;
}

std::string hashLine(const FrameScenario& scenario, const std::vector<uint64_t>& hashes) {
    std::string line = scenario.name;
    for (uint64_t h : hashes) {
        char text[24];
        std::snprintf(text, sizeof text, " %016" PRIx64, h);
        line += text;
    }
    return line;
}

}  // namespace brandolis::crosscheck
