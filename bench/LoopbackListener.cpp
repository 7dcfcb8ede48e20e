#include "LoopbackListener.h"

namespace bench {

LoopbackListener::LoopbackListener(uint16_t port) : m_socket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))
{
    if (!m_socket.Valid())
        return;
    BOOL reuse = TRUE;
    setsockopt(m_socket.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_socket.Get(), 4) != 0)
        m_socket.Reset();
}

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
