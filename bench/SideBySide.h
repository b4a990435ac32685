// Timing a program and its peer side by side in one benchmark: each takes its turn in every
// iteration, so that both meet the machine in the same state. A Phase adds up the wall time
// and the process's processor time (every thread) of its turns; the means per iteration are
// what the counters report.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

class Phase {
public:
    template <typename Work>
    void Time(Work&& work)
    {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = ProcessCpuMs();
        work();
        cpuMs_ += ProcessCpuMs() - cpu;
        wall_ += std::chrono::steady_clock::now() - wall;
    }
    // Means per iteration, in milliseconds.
    double WallMs(const benchmark::State& state) const
    {
        return std::chrono::duration<double, std::milli>(wall_).count() / static_cast<double>(state.iterations());
    }
    double CpuMs(const benchmark::State& state) const { return cpuMs_ / static_cast<double>(state.iterations()); }

private:
    static double ProcessCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    std::chrono::steady_clock::duration wall_{};
    double cpuMs_ = 0;
};
