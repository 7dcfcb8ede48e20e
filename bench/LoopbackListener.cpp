#include "LoopbackListener.h"

namespace bench {

LoopbackListener::LoopbackListener(uint16_t port) : m_socket(ListenLoopback(port, nullptr, true)) {}

CSocket LoopbackListener::Accept(DWORD timeoutMs)
{
    if (!m_socket.Valid())
        return CSocket();
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_socket.Get(), &readable);
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1)
        return CSocket();
    return CSocket(accept(m_socket.Get(), nullptr, nullptr));
}

CSocket AcceptOneLoopback(uint16_t port, DWORD timeoutMs)
{
    LoopbackListener listener(port);
    return listener.Accept(timeoutMs);
}

} // namespace bench
