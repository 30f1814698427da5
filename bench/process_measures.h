// Measures the process benchmarks share: the CPU a child has used, read from
// the kernel's scheduler statistics, and nearest-rank percentiles of samples.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvan::bench {

// CPU time of every thread of process `pid` so far, in ns; -1 when the
// statistics cannot be read.
inline double cpu_ns(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stats(task.path() / "schedstat");
        double on_cpu = 0;
        if (stats >> on_cpu) {
            total += on_cpu;
            any = true;
        }
    }
    return any ? total : -1;
}

// The nearest-rank percentile `p` (0 to 1) of `values`; 0 when there are none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace korvan::bench
