#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The console output as usual, and each benchmark's mean real time per
// iteration over its repetitions (runs that failed are left out), so that
// a program can print the ratios of the costs measured in the same run.
// Made with cpuTime, it keeps the CPU time of the benchmark's thread
// instead: for work on one thread, what a loaded machine disturbs least.
// A run that failed (SkipWithError: a wrong result, a failed write) makes
// failed() true, which the program's exit status says.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) failed_ = true;
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
            auto& [sum, count] = totals_[run.benchmark_name()];
            const double time = cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            sum += time;
            ++count;
            auto [least, added] = fastest_.try_emplace(run.benchmark_name(), time);
            if (!added && time < least->second) least->second = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool failed() const { return failed_; }

    // Mean time per iteration, in the benchmark's time unit.
    std::optional<double> mean(const std::string& name) const {
        auto it = totals_.find(name);
        if (it == totals_.end() || it->second.second == 0) return std::nullopt;
        return it->second.first / it->second.second;
    }

    // a's cost over b's; nothing when either was not measured.
    std::optional<double> ratio(const std::string& a, const std::string& b) const {
        std::optional<double> ta = mean(a), tb = mean(b);
        if (!ta || !tb || *tb <= 0) return std::nullopt;
        return *ta / *tb;
    }

    // a's cost over b's, each the fastest of its repetitions: on a machine
    // others share, a repetition is only ever slowed down, so the fastest
    // is the closest to the work's own cost.
    std::optional<double> fastestRatio(const std::string& a, const std::string& b) const {
        auto ta = fastest_.find(a), tb = fastest_.find(b);
        if (ta == fastest_.end() || tb == fastest_.end() || tb->second <= 0) return std::nullopt;
        return ta->second / tb->second;
    }

    // Prints "label: R" (with the target when one is given), or that the
    // ratio was not measured; false in that case.
    bool printRatio(const std::string& label, const std::string& a, const std::string& b,
                    const char* target = nullptr) const {
        std::optional<double> r = ratio(a, b);
        if (!r) {
            std::printf("%s: not measured\n", label.c_str());
            return false;
        }
        if (target) {
            std::printf("%s: %.2f (target %s)\n", label.c_str(), *r, target);
        } else {
            std::printf("%s: %.2f\n", label.c_str(), *r);
        }
        return true;
    }

private:
    bool cpuTime_;
    bool failed_ = false;
    std::map<std::string, std::pair<double, int>> totals_;
    std::map<std::string, double> fastest_;
};
