// The listening end for the benchmark's own device host: one connection accepted on
// 127.0.0.1, handed over as a socket for the stand-in TCP stream.
#pragma once

#include <cstdint>

#include "Winsock.h"

namespace bench {

// Waits up to timeoutMs for one connection on 127.0.0.1:port. Invalid on failure or time-out.
CSocket AcceptOneLoopback(uint16_t port, DWORD timeoutMs);

} // namespace bench
