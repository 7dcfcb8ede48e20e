// What the benchmark programs hand to the report (bench/report.py): tab-separated lines, each a
// name and then its values. The programs measure and write; medians, the joining of the two
// ends' frames and the tables are the report's.
#pragma once

#include <cstdio>
#include <vector>

#include "EventLog.h"

namespace bench {

class RawRows {
public:
    // Starts the file with the counter's frequency, which turns event time stamps into time.
    explicit RawRows(const wchar_t* path);
    ~RawRows();
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    bool Ok() const { return m_file != nullptr && std::ferror(m_file) == 0; }
    void Values(const char* name, const std::vector<double>& values);
    // One line per event: name, kind, value, bytes, begin and end in counter ticks.
    void Events(const char* name, const std::vector<Event>& events);

private:
    FILE* m_file;
};

} // namespace bench
