#include "LoopbackListener.h"

namespace bench {

LoopbackListener::LoopbackListener(uint16_t port) : m_socket(ListenLoopback(port, nullptr, true))
{
}

CSocket LoopbackListener::Accept(DWORD timeoutMs)
{
    if (!m_socket.Valid() || !ReadableWithin(m_socket.Get(), timeoutMs))
        return CSocket();
    return CSocket(accept(m_socket.Get(), nullptr, nullptr));
}

CSocket AcceptOneLoopback(uint16_t port, DWORD timeoutMs)
{
    LoopbackListener listener(port);
    return listener.Accept(timeoutMs);
}

} // namespace bench
