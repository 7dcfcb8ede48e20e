#include "LoopbackListener.h"

namespace bench {

CSocket AcceptOneLoopback(uint16_t port, DWORD timeoutMs)
{
    CSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!listener.Valid())
        return CSocket();
    BOOL reuse = TRUE;
    setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener.Get(), 1) != 0)
        return CSocket();

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener.Get(), &readable);
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1)
        return CSocket();
    return CSocket(accept(listener.Get(), nullptr, nullptr));
}

} // namespace bench
