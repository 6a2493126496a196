// Keeps the time of a measured and a reference benchmark of one run and
// prints "<measured> / <reference>: <ratio>" as the program's last line.
// With repetitions the medians of the two are compared, so a run that a
// busy machine slowed in one repetition still repeats its ratio.
#pragma once

#include "BenchSize.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Remembers every run that failed (SkipWithError), so a program ends with a
// failing status and the smoke run sees it.
class CheckingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.error_occurred) {
                m_failed = true;
                std::fprintf(stderr, "%s failed: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed() const { return m_failed; }
    // The program's status: 1 when a run failed or found nothing to compare.
    int status(bool compared) const { return m_failed || !compared ? 1 : 0; }

private:
    bool m_failed = false;
};

// The time of each benchmark run by its name and arguments ("BM_OpenPage/500").
class TimeKeeper : public CheckingReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedRealTime();
        CheckingReporter::ReportRuns(runs);
    }
    // Prints "label: ratio" of two runs; false when either is missing.
    bool printRatio(const std::string &measured, const std::string &reference, const char *label)
    {
        const double a = m_times[measured], b = m_times[reference];
        if (!(a > 0 && b > 0))
            return false;
        std::printf("%s: %.2f\n", label, a / b);
        return true;
    }

private:
    std::map<std::string, double> m_times;
};

// Whether a run's time is one a ratio takes: an iteration run's, or the
// median of repetitions (median set), never an aggregate else or a failure.
inline bool ratioRun(const benchmark::BenchmarkReporter::Run &r, bool &median)
{
    using Run = benchmark::BenchmarkReporter::Run;
    median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    return (r.run_type == Run::RT_Iteration || median) && !r.error_occurred;
}

// The library set up with the program's arguments; interleaved: the
// repetitions of the benchmarks take turns.
inline void initializeBenchmarks(int argc, char **argv, bool interleaved)
{
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (interleaved)
        args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
}

// The lines of a growth: the ratio at ten times the rows, its growth and,
// last, the ratio at the program's size; true when both were measured.
inline bool printGrowth(const char *label, double base, double tenfold)
{
    if (tenfold > 0)
        std::printf("%s at ten times the rows: %.2f\n", label, tenfold);
    if (base > 0 && tenfold > 0)
        std::printf("growth of the ratio at ten times the rows: %.2f\n", tenfold / base);
    if (base > 0)
        std::printf("%s: %.2f\n", label, base);
    return base > 0 && tenfold > 0;
}

class RatioReporter : public CheckingReporter {
public:
    RatioReporter(std::string measured, std::string reference) : m_measured(std::move(measured)), m_reference(std::move(reference)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            bool median = false;
            if (!ratioRun(r, median))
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
        CheckingReporter::ReportRuns(runs);
    }

    // Runs the benchmarks and prints the ratio under the given label;
    // interleaved: the repetitions of the benchmarks take turns. Returns the
    // program's status (1 when a run failed).
    int runAndPrint(int argc, char **argv, const char *label, bool interleaved = false)
    {
        run(argc, argv, interleaved);
        const bool compared = printRatio(label);
        benchmark::Shutdown();
        return status(compared);
    }

    // The benchmarks alone; the times stay for ratio().
    void run(int argc, char **argv, bool interleaved = false)
    {
        initializeBenchmarks(argc, argv, interleaved);
        runAgain();
    }

    // The same benchmarks once more (on a fixture grown since), afresh.
    void runAgain()
    {
        m_measuredTime = m_referenceTime = 0;
        m_measuredMedian = m_referenceMedian = false;
        benchmark::RunSpecifiedBenchmarks(this);
        // The console reporter ends on a colour reset; keep it off the ratio line.
        std::printf("\n");
    }

    // measured / reference of the last run; 0 when either is missing.
    double ratio() const { return m_measuredTime > 0 && m_referenceTime > 0 ? m_measuredTime / m_referenceTime : 0; }
    bool printRatio(const char *label) const
    {
        if (ratio() <= 0)
            return false;
        std::printf("%s: %.2f\n", label, ratio());
        return true;
    }

private:
    std::string m_measured, m_reference;
    double m_measuredTime = 0, m_referenceTime = 0;
    bool m_measuredMedian = false, m_referenceMedian = false;
};

// Runs the benchmarks at the program's size, then once more after grow()
// gave the fixture ten times its rows, and prints the ratio there, its
// growth and, last, the ratio at the program's size.
inline int runWithGrowth(RatioReporter &reporter, int argc, char **argv, const char *label, const std::function<void()> &grow,
                         bool interleaved = false)
{
    reporter.run(argc, argv, interleaved);
    const double base = reporter.ratio();
    grow();
    reporter.runAgain();
    const bool compared = printGrowth(label, base, reporter.ratio());
    benchmark::Shutdown();
    return reporter.status(compared);
}

// The measured and the reference benchmark at the program's size and at ten
// times its rows, all four in one run: each takes the rows' factor (1 or
// 10) as its argument and, with repetitions, their repetitions take turns,
// so the growth compares times taken together, not minutes apart. Prints
// the ratio at ten times the rows, its growth and, last, the ratio at the
// program's size; medians when repeated.
class GrowthReporter : public CheckingReporter {
public:
    GrowthReporter(std::string measured, std::string reference) : m_measured(std::move(measured)), m_reference(std::move(reference)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            bool median = false;
            if (!ratioRun(r, median))
                continue;
            const std::string &name = r.run_name.function_name;
            const bool measured = name.rfind(m_measured, 0) == 0, reference = name.rfind(m_reference, 0) == 0;
            if (!measured && !reference)
                continue;
            Time &t = m_times[{measured, r.run_name.args}];
            if (t.fromMedian && !median)
                continue;
            t.time = r.GetAdjustedRealTime();
            t.fromMedian = median;
        }
        CheckingReporter::ReportRuns(runs);
    }

    int runAndPrint(int argc, char **argv, const char *label)
    {
        initializeBenchmarks(argc, argv, true);
        benchmark::RunSpecifiedBenchmarks(this);
        // The console reporter ends on a colour reset; keep it off the ratio lines.
        std::printf("\n");
        const bool compared = printGrowth(label, ratio("1"), ratio("10"));
        benchmark::Shutdown();
        return status(compared);
    }

private:
    struct Time {
        double time = 0;
        bool fromMedian = false;
    };
    double ratio(const std::string &factor)
    {
        const double a = m_times[{true, factor}].time, b = m_times[{false, factor}].time;
        return a > 0 && b > 0 ? a / b : 0;
    }
    std::string m_measured, m_reference;
    std::map<std::pair<bool, std::string>, Time> m_times; // (measured, factor)
};
