// The view calls zlib's uncompress directly; the benchmark links with --wrap=uncompress so
// that each of those calls passes through here and is logged.
#pragma once

#include "EventLog.h"

namespace bench {

// Where the wrapped uncompress logs; null logs nothing.
void SetUncompressLog(EventLog* log);

} // namespace bench
