// SPDX-License-Identifier: MIT
// The ratio table printed after the benchmarks.
#include "ratio_summary.h"

#include <cstdio>
#include <span>

namespace brandolis::bench {

// Keeps one time per benchmark while the run goes on, then prints two tables from them once it
// ends. ReportRuns stores nanoseconds under the benchmark's name and hands the runs on to the
// console reporter. Finalize and printAims rebuild those names from a kind or path and a size, so
// the spelling of the names is what joins the two halves. The aims cover a fixed list of sizes,
// whichever sizes the constructor was given.
RatioSummary::RatioSummary(std::vector<std::string> sizes, std::vector<std::string> paths, std::string chosenPath,
                           std::string machine)
    : sizes_(std::move(sizes)),
      paths_(std::move(paths)),
      chosen_(std::move(chosenPath)),
      machine_(std::move(machine)) {}

// Gives 0.0 for a name that has no result; the callers test for that value before they divide.
double RatioSummary::nanoseconds(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    return it == nanoseconds_.end() ? 0.0 : it->second;
}

void RatioSummary::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A failed run adds no entry, so unless another run fills the name it later reads as 0.0.
        if (run.error_occurred) continue;
        // The adjusted time is in the run's own unit and is scaled back here: 250 in microseconds
        // gives 250 * 1e9 / 1e6 = 250000 ns.
        const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.run_name.str();
        if (run.run_type == Run::RT_Aggregate) {
            // run_name carries no aggregate suffix, so the median lands under the key a single run
            // would use.
            if (run.aggregate_name == "median") nanoseconds_[name] = ns;
        } else if (run.repetitions <= 1) {
            // With repetitions the separate runs fail the test above, and only their median is
            // kept.
            nanoseconds_[name] = ns;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioSummary::Finalize() {
    ConsoleReporter::Finalize();
    auto find = [&](const std::string& name) { return nanoseconds(name); };
    std::FILE* out = stdout;
    std::fprintf(out,
                 "\non %s, nanoseconds per frame, as multiples of the floors (x memset, x zeros: streamed "
                 "zeros, x memcpy) and as a speed-up over the reference\n",
                 machine_.c_str());
    std::fprintf(out, "%-10s %-10s %14s %10s %10s %10s %10s\n", "area", "path", "ns/frame", "x memset", "x zeros",
                 "x memcpy", "speed-up");
    for (const std::string& size : sizes_) {
        const double memsetNs = find("memset/" + size);
        const double zerosNs = find("zeros/" + size);
        const double memcpyNs = find("memcpy/" + size);
        const double referenceNs = find("drawFrame:reference/" + size);
        for (const char* floor : {"memset", "zeros", "memcpy"}) {
            std::fprintf(out, "%-10s %-10s %14.0f\n", size.c_str(), floor, find(std::string(floor) + "/" + size));
        }
        // A floor without a result gives 0.00 instead of a division by zero.
        auto times = [](double ns, double floor) { return floor > 0 ? ns / floor : 0.0; };
        for (const std::string& path : paths_) {
            const double ns = find("drawFrame:" + path + "/" + size);
            // An exact comparison is enough, as a missing name gives the literal 0.0.
            if (ns == 0.0) {
                std::fprintf(out, "%-10s %-10s %14s\n", size.c_str(), path.c_str(), "(not run)");
                continue;
            }
            // The speed-up is the other way up from the multiples: the reference's time over this
            // path's, so larger is better.
            std::fprintf(out, "%-10s %-10s %14.0f %10.2f %10.2f %10.2f %10.1f\n", size.c_str(), path.c_str(), ns,
                         times(ns, memsetNs), times(ns, zerosNs), times(ns, memcpyNs),
                         referenceNs > 0 ? referenceNs / ns : 0.0);
        }
    }
    printAims();
    std::fflush(out);
}

void RatioSummary::printAims() const {
    struct Aim {
        const char* size;
        const char* path;  // nullptr: the path this CPU uses
        const char* over;  // "memset", "zeros", "memcpy" or "reference" (a speed-up)
        double bound;
    };
    // Where the CPU has AVX-512 its floors fall lower, and so do the aims; the
    // black rows of the largest area are held to streamed zeros, their floor.
    const Aim withAvx512[] = {
        {"320x240", nullptr, "memcpy", 4.5},
        {"1920x1080", nullptr, "memset", 1.3},
        {"3840x2160", nullptr, "zeros", 1.1},
        {"320x240", "avx2", "reference", 20.0},
    };
    const Aim otherwise[] = {
        {"320x240", nullptr, "memcpy", 5.0},
        {"1920x1080", nullptr, "memset", 1.6},
        {"3840x2160", nullptr, "memset", 1.12},
        {"320x240", "avx2", "reference", 20.0},
    };
    // The name of the chosen path decides which aims apply; machine_ is only printed.
    const bool avx512 = chosen_ == "avx512";
    const std::span<const Aim> aims = avx512 ? std::span<const Aim>(withAvx512) : std::span<const Aim>(otherwise);
    std::printf("\naims for a CPU %s AVX-512 (%s; the CPU's path is %s)\n", avx512 ? "with" : "without",
                machine_.c_str(), chosen_.c_str());
    for (const Aim& aim : aims) {
        const std::string path = aim.path ? aim.path : chosen_;
        const double frame = nanoseconds("drawFrame:" + path + "/" + aim.size);
        const std::string over = aim.over;
        // The reference is itself a drawFrame path and needs that prefix, as in
        // "drawFrame:reference/320x240", while a floor's key is just "memcpy/320x240".
        const double floor = nanoseconds((over == "reference" ? "drawFrame:reference" : over) + "/" + aim.size);
        // Either time missing leaves nothing to judge, and this also keeps both divisions below
        // from dividing by zero.
        if (frame == 0.0 || floor == 0.0) {
            std::printf("  %-9s %-6s vs %-9s not measured\n", aim.size, path.c_str(), aim.over);
            continue;
        }
        if (over == "reference") {
            const double speedUp = floor / frame;
            std::printf("  %-9s %-6s %6.1f x faster than the reference (aim: at least %.0f x)  %s\n", aim.size,
                        path.c_str(), speedUp, aim.bound, speedUp >= aim.bound ? "met" : "NOT MET");
        } else {
            // Here smaller is better, unlike the speed-up. The unrounded ratio is compared, so
            // 1.304 against an aim of 1.3 prints as 1.30 and is still not met.
            const double ratio = frame / floor;
            std::printf("  %-9s %-6s %6.2f x %-6s (aim: at most %.2f x)  %s\n", aim.size, path.c_str(), ratio, aim.over,
                        aim.bound, ratio <= aim.bound ? "met" : "NOT MET");
        }
    }
}

}  // namespace brandolis::bench
