#pragma once

// What the data set benchmarks share: timing, the median of runs, peak memory, a grid's screen.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace Bench {

// Milliseconds the work takes.
inline double Ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's peak resident memory.
inline long PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// What a grid shows at once.
constexpr int kScreen = 40;

}  // namespace Bench
