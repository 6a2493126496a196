// The size a benchmark program runs at. With RAVELO_BENCH_SMALL set (to
// anything but "0") every program takes its small size: the smoke run of
// the CI, which shows only that each benchmark runs to its end.
#pragma once

#include <QString>
#include <QtGlobal>

inline bool benchSmall()
{
    static const bool small = qEnvironmentVariableIsSet("RAVELO_BENCH_SMALL")
                              && qEnvironmentVariable("RAVELO_BENCH_SMALL") != QLatin1String("0");
    return small;
}

// The program's own size, or the small one.
inline int benchSize(int full, int small)
{
    return benchSmall() ? small : full;
}

// A benchmark's least measuring time in seconds: a moment in the smoke run.
inline double benchMinTime(double full)
{
    return benchSmall() ? 0.01 : full;
}
