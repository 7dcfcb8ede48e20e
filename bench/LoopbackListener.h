// The listening end for the benchmark's own device host: connections accepted on 127.0.0.1,
// handed over as sockets for the stand-in TCP stream.
#pragma once

#include <cstdint>

#include "Winsock.h"

namespace bench {

// Listens on 127.0.0.1:port for as long as it lives, so that a client that connects while an
// earlier connection is being served waits in the backlog instead of being refused or reset.
class LoopbackListener {
public:
    explicit LoopbackListener(uint16_t port);
    bool Listening() const { return m_socket.Valid(); }
    // Waits up to timeoutMs for the next connection. Invalid on failure or time-out.
    CSocket Accept(DWORD timeoutMs);

private:
    CSocket m_socket;
};

// One connection on 127.0.0.1:port within timeoutMs. Invalid on failure or time-out.
CSocket AcceptOneLoopback(uint16_t port, DWORD timeoutMs);

} // namespace bench
