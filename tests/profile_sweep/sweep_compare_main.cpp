// SPDX-License-Identifier: MIT
// Reads every sweep text with our own reader and compares each integer with
// what the platform's reader returned for the same bytes. Prints every
// disagreement and the number of texts per category; fails on any
// disagreement that is not one of the deliberate differences, and on any text
// where the platform does not read 0 after our writer set the key to "0".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "profile_sweep_cases.h"
#include "settings/profile/profile.h"
#include "settings/profile/profile_number.h"

namespace {

using namespace brandolis;
using namespace brandolis::sweep;

// Where our reader parts from the platform's on purpose (see the README's
// settings section). Only one such difference can show in the sweep: a number
// whose magnitude needs more than 32 bits reads as out of range here, where
// the platform wraps it. The two others never reach it: files above the size
// cap (16 MiB) are unusable here and never replaced, and the sweep runs under
// the platform's default ANSI code page only.
bool deliberateDifference(uint32_t ours, uint32_t) { return ours == profileNumberOutOfRange; }

struct Tally {
    int texts = 0;
    int disagreements = 0;
    int deliberate = 0;
    int corrected = 0;     // texts our writer corrected
    int notCorrected = 0;  // of those, where the platform then did not read 0
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLATFORM_RESULTS\n", argv[0]);
        return 2;
    }
    std::ifstream platform(argv[1]);
    std::string word;
    size_t count = 0;
    unsigned codePage = 0;
    platform >> word >> count;
    platform >> word >> codePage;
    const std::vector<SweepCase> cases = profileSweepCases();
    if (!platform || count != cases.size()) {
        std::fprintf(stderr, "sweep: %s holds %zu results for %zu texts\n", argv[1], count, cases.size());
        return 2;
    }

    char dir[] = "/tmp/brandolis-sweep-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 2;
    const std::string path = std::string(dir) + "/settings.ini";

    std::map<std::string, Tally> tallies;
    int failures = 0;
    int notCorrected = 0;
    for (const SweepCase& c : cases) {
        uint32_t theirs = 0;
        std::string afterCorrection;
        if (!(platform >> theirs >> afterCorrection)) {
            std::fprintf(stderr, "sweep: too few platform results\n");
            return 2;
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(c.text.data(), 1, c.text.size(), file) != c.text.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "sweep: cannot write %s\n", path.c_str());
            return 2;
        }
        const uint32_t ours = profileReadInt(sweepSection, sweepKey, sweepDefault, path.c_str());
        Tally& tally = tallies[c.category];
        ++tally.texts;
        if (afterCorrection != "-") {
            ++tally.corrected;
            if (afterCorrection != "0") {
                ++tally.notCorrected;
                ++notCorrected;
                std::printf("NOT CORRECTED [%s] platform reads %s after our writer set the key to 0: \"%s\"\n",
                            c.category.c_str(), afterCorrection.c_str(), testing::printableBytes(c.text).c_str());
            }
        }
        if (ours == theirs) continue;
        if (deliberateDifference(ours, theirs)) {
            // A few examples per category, so that what passes as deliberate can be seen.
            if (++tally.deliberate <= 3) {
                std::printf("deliberate [%s] platform %u, ours %u: \"%s\"\n", c.category.c_str(), theirs, ours,
                            testing::printableBytes(c.text).c_str());
            }
            continue;
        }
        ++tally.disagreements;
        ++failures;
        std::printf("DISAGREE [%s] platform %u, ours %u: \"%s\"\n", c.category.c_str(), theirs, ours,
                    testing::printableBytes(c.text).c_str());
    }
    std::remove(path.c_str());
    ::rmdir(dir);

    std::printf("%-26s %6s %10s %11s %9s %13s\n", "category", "texts", "deliberate", "disagreeing", "corrected",
                "not corrected");
    for (const auto& [category, tally] : tallies) {
        std::printf("%-26s %6d %10d %11d %9d %13d\n", category.c_str(), tally.texts, tally.deliberate,
                    tally.disagreements, tally.corrected, tally.notCorrected);
    }
    std::printf("%zu texts, code page %u: %d disagreements, %d not corrected\n", cases.size(), codePage, failures,
                notCorrected);
    return failures == 0 && notCorrected == 0 ? 0 : 1;
}
