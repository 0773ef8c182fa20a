// SPDX-License-Identifier: MIT
// A console reporter that also keeps every result and, at the end, prints each
// frame's time as a multiple of the floors of its area (memset, streamed zeros,
// memcpy), and how the path this CPU uses stands against the speed the module
// aims for on such a CPU.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace brandolis::bench {

class RatioSummary : public benchmark::ConsoleReporter {
public:
    // Benchmarks are named "<kind>/<size>", kind being "memset", "zeros",
    // "memcpy" or "drawFrame:<path>"; sizes are listed in the order given here.
    // `machine` names the CPU and its features for the summary.
    RatioSummary(std::vector<std::string> sizes, std::vector<std::string> paths, std::string chosenPath,
                 std::string machine);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    double nanoseconds(const std::string& name) const;
    void printAims() const;

    std::vector<std::string> sizes_;
    std::vector<std::string> paths_;
    std::string chosen_;
    std::string machine_;
    std::map<std::string, double> nanoseconds_;  // by benchmark name: the median of repetitions, or the one run
};

}  // namespace brandolis::bench
