/*
 * Times each wrapped uncompress call and adds its interval and result code to the log set through
 * SetUncompressLog, if there is one.
 */
#include "ZlibProbe.h"

#include <zlib.h>

#include "Stopwatch.h"

namespace {
bench::EventLog* g_uncompressLog = nullptr;
}

// With --wrap, the linker binds this name to zlib's own uncompress.
extern "C" int __real_uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);

extern "C" int __wrap_uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen)
{
    const int64_t begin = bench::Now();
    const int rc = __real_uncompress(dest, destLen, source, sourceLen);
    if (g_uncompressLog != nullptr)
        g_uncompressLog->Add(bench::EventKind::Uncompress, begin, bench::Now(), static_cast<uint32_t>(rc));
    return rc;
}

namespace bench {

void SetUncompressLog(EventLog* log)
{
    g_uncompressLog = log;
}

} // namespace bench
