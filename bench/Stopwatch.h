// Performance-counter time stamps. Every figure of the benchmark is a difference of two of
// these; conversion to milliseconds happens only when results are written.
#pragma once

#include <windows.h>

#include <cstdint>

namespace bench {

inline int64_t Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

inline double TicksToMs(int64_t ticks)
{
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    return static_cast<double>(ticks) / perMs;
}

inline double MsSince(int64_t start)
{
    return TicksToMs(Now() - start);
}

} // namespace bench
