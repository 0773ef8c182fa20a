// The ratio table printed after the benchmarks.
#include "ratio_summary.h"

#include <cstdio>

namespace brandolis::bench {

RatioSummary::RatioSummary(std::vector<std::string> sizes, std::vector<std::string> paths, std::string chosenPath)
    : sizes_(std::move(sizes)), paths_(std::move(paths)), chosen_(std::move(chosenPath)) {}

double RatioSummary::nanoseconds(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    return it == nanoseconds_.end() ? 0.0 : it->second;
}

void RatioSummary::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.run_name.str();
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") nanoseconds_[name] = ns;
        } else if (run.repetitions <= 1) {
            nanoseconds_[name] = ns;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioSummary::Finalize() {
    ConsoleReporter::Finalize();
    auto find = [&](const std::string& name) { return nanoseconds(name); };
    std::FILE* out = stdout;
    std::fprintf(out, "\nnanoseconds per frame, and as multiples of the floors (x memset, x memcpy) "
                      "and as a speed-up over the reference\n");
    std::fprintf(out, "%-10s %-10s %14s %10s %10s %10s\n", "area", "path", "ns/frame", "x memset", "x memcpy",
                 "speed-up");
    for (const std::string& size : sizes_) {
        const double memsetNs = find("memset/" + size);
        const double memcpyNs = find("memcpy/" + size);
        const double referenceNs = find("drawFrame:reference/" + size);
        std::fprintf(out, "%-10s %-10s %14.0f\n", size.c_str(), "memset", memsetNs);
        std::fprintf(out, "%-10s %-10s %14.0f\n", size.c_str(), "memcpy", memcpyNs);
        for (const std::string& path : paths_) {
            const double ns = find("drawFrame:" + path + "/" + size);
            if (ns == 0.0) {
                std::fprintf(out, "%-10s %-10s %14s\n", size.c_str(), path.c_str(), "(not run)");
                continue;
            }
            std::fprintf(out, "%-10s %-10s %14.0f %10.2f %10.2f %10.1f\n", size.c_str(), path.c_str(), ns,
                         memsetNs > 0 ? ns / memsetNs : 0.0, memcpyNs > 0 ? ns / memcpyNs : 0.0,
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
        const char* over;  // "memset", "memcpy" or "reference" (a speed-up)
        double bound;
    };
    const Aim aims[] = {
        {"320x240", nullptr, "memcpy", 5.0},
        {"1920x1080", nullptr, "memset", 1.6},
        {"3840x2160", nullptr, "memset", 1.12},
        {"320x240", "avx2", "reference", 20.0},
    };
    std::printf("\naims (the CPU's path is %s)\n", chosen_.c_str());
    for (const Aim& aim : aims) {
        const std::string path = aim.path ? aim.path : chosen_;
        const double frame = nanoseconds("drawFrame:" + path + "/" + aim.size);
        const std::string over = aim.over;
        const double floor = nanoseconds((over == "reference" ? "drawFrame:reference" : over) + "/" + aim.size);
        if (frame == 0.0 || floor == 0.0) {
            std::printf("  %-9s %-5s vs %-9s not measured\n", aim.size, path.c_str(), aim.over);
            continue;
        }
        if (over == "reference") {
            const double speedUp = floor / frame;
            std::printf("  %-9s %-5s %6.1f x faster than the reference (aim: at least %.0f x)  %s\n", aim.size,
                        path.c_str(), speedUp, aim.bound, speedUp >= aim.bound ? "met" : "NOT MET");
        } else {
            const double ratio = frame / floor;
            std::printf("  %-9s %-5s %6.2f x %s (aim: at most %.2f x)  %s\n", aim.size, path.c_str(), ratio,
                        aim.over, aim.bound, ratio <= aim.bound ? "met" : "NOT MET");
        }
    }
}

}  // namespace brandolis::bench
