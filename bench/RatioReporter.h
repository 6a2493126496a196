// Keeps the time of a measured and a reference benchmark of one run and
// prints "<measured> / <reference>: <ratio>" as the program's last line.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string measured, std::string reference) : m_measured(std::move(measured)), m_reference(std::move(reference)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            if (r.benchmark_name().rfind(m_measured, 0) == 0)
                m_measuredTime = r.GetAdjustedRealTime();
            else if (r.benchmark_name().rfind(m_reference, 0) == 0)
                m_referenceTime = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs the benchmarks and prints the ratio under the given label.
    int runAndPrint(int argc, char **argv, const char *label)
    {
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
};
