// Keeps the time of a measured and a reference benchmark of one run and
// prints "<measured> / <reference>: <ratio>" as the program's last line.
// With repetitions the medians of the two are compared, so a run that a
// busy machine slowed in one repetition still repeats its ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string measured, std::string reference) : m_measured(std::move(measured)), m_reference(std::move(reference)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            const bool measured = r.run_name.function_name.rfind(m_measured, 0) == 0;
            const bool reference = r.run_name.function_name.rfind(m_reference, 0) == 0;
            double &time = measured ? m_measuredTime : m_referenceTime;
            bool &fromMedian = measured ? m_measuredMedian : m_referenceMedian;
            if ((!measured && !reference) || (fromMedian && !median))
                continue;
            time = r.GetAdjustedRealTime();
            fromMedian = median;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs the benchmarks and prints the ratio under the given label;
    // interleaved: the repetitions of the benchmarks take turns.
    int runAndPrint(int argc, char **argv, const char *label, bool interleaved = false)
    {
        std::vector<char *> args(argv, argv + argc);
        char interleave[] = "--benchmark_enable_random_interleaving=true";
        if (interleaved)
            args.insert(args.begin() + 1, interleave);
        argc = int(args.size());
        argv = args.data();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
        // The console reporter ends on a colour reset; keep it off the ratio line.
        std::printf("\n");
        if (m_measuredTime > 0 && m_referenceTime > 0)
            std::printf("%s: %.2f\n", label, m_measuredTime / m_referenceTime);
        benchmark::Shutdown();
        return 0;
    }

private:
    std::string m_measured, m_reference;
    double m_measuredTime = 0, m_referenceTime = 0;
    bool m_measuredMedian = false, m_referenceMedian = false;
};
