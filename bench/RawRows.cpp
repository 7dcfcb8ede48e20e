/*
 * Writes measurements as tab-separated lines to a file that stays open for the object's lifetime.
 * If the file cannot be opened, the writing methods do nothing and Ok() tells the caller.
 */
#include "RawRows.h"

#include <windows.h>

namespace bench {

namespace {

// In the order of EventKind.
const char* const kKindNames[] = {"read",       "write", "screen_blit", "compress", "inject",
                                  "uncompress", "paint", "fetch",       "input"};

} // namespace

RawRows::RawRows(const wchar_t* path) : m_file(_wfopen(path, L"w"))
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Event times are raw ticks; at 10000000 ticks per second, a span of 25000 is 2.5 ms.
    if (m_file != nullptr)
        std::fprintf(m_file, "ticks_per_second\t%lld\n", static_cast<long long>(frequency.QuadPart));
}

RawRows::~RawRows()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void RawRows::Values(const char* name, const std::vector<double>& values)
{
    if (m_file == nullptr)
        return;
    std::fputs(name, m_file);
    for (double v : values)
        std::fprintf(m_file, "\t%.9g", v);
    std::fputc('\n', m_file);
}

void RawRows::Events(const char* name, const std::vector<Event>& events)
{
    if (m_file == nullptr)
        return;
    // The kind indexes kKindNames directly, so a new EventKind needs its name at the same
    // position.
    for (const Event& e : events)
        std::fprintf(m_file, "%s\t%s\t%u\t%u\t%lld\t%lld\n", name, kKindNames[static_cast<int>(e.kind)], e.value,
                     e.bytes, static_cast<long long>(e.begin), static_cast<long long>(e.end));
}

} // namespace bench
