// The ratio table printed after the benchmarks.
#include "ratio_summary.h"

#include <cstdio>

namespace brandolis::bench {

RatioSummary::RatioSummary(std::vector<std::string> sizes, std::vector<std::string> paths)
    : sizes_(std::move(sizes)), paths_(std::move(paths)) {}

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
    auto find = [&](const std::string& name) -> double {
        const auto it = nanoseconds_.find(name);
        return it == nanoseconds_.end() ? 0.0 : it->second;
    };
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
    std::fflush(out);
}

}  // namespace brandolis::bench
