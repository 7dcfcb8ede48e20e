#include "Winsock.h"

namespace {
// One send or recv call moves at most this much, so that huge counts never overflow an int.
constexpr uint32_t kChunk = 1u << 20;
} // namespace

void SetNoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

CSocket ConnectLoopback(uint16_t port)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid())
        return s;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return CSocket();
    SetNoDelay(s.Get());
    return s;
}

CSocket ListenLoopback(uint16_t port, uint16_t* bound, bool reuseAddress)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid())
        return s;
    if (reuseAddress) {
        BOOL on = TRUE;
        // The option affects only a later bind, so it is set before that.
        setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    // getsockname overwrites address with the port really bound, which is how a request for port 0
    // learns its number.
    if (bind(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s.Get(), SOMAXCONN) != 0 || getsockname(s.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return CSocket();
    if (bound != nullptr)
        *bound = ntohs(address.sin_port);
    return s;
}

bool SendAll(SOCKET s, const void* data, uint32_t cb, uint32_t* sent)
{
    uint32_t done = 0;
    const bool ok = SendAll(s, nullptr, 0, data, cb, &done);
    if (sent != nullptr)
        *sent = done;
    return ok;
}

bool SendAll(SOCKET s, const void* first, uint32_t cbFirst, const void* second, uint32_t cbSecond, uint32_t* sent)
{
    const uint32_t total = cbFirst + cbSecond;
    uint32_t done = 0;
    while (done < total) {
        // The blocks as far as they have not gone yet, at most one chunk in all.
        WSABUF parts[2];
        DWORD count = 0;
        uint32_t budget = kChunk;
        if (done < cbFirst) {
            const uint32_t n = (cbFirst - done < budget) ? cbFirst - done : budget;
            parts[count].buf = const_cast<char*>(static_cast<const char*>(first) + done);
            parts[count].len = n;
            budget -= n;
            ++count;
        }
        const uint32_t intoSecond = done > cbFirst ? done - cbFirst : 0;
        if (budget > 0 && intoSecond < cbSecond) {
            parts[count].buf = const_cast<char*>(static_cast<const char*>(second) + intoSecond);
            parts[count].len = (cbSecond - intoSecond < budget) ? cbSecond - intoSecond : budget;
            ++count;
        }
        DWORD n = 0;
        if (WSASend(s, parts, count, &n, 0, nullptr, nullptr) != 0 || n == 0)
            break;
        done += n;
    }
    if (sent != nullptr)
        *sent = done;
    return done == total;
}

uint32_t ReceiveAll(SOCKET s, void* data, uint32_t cb, int* error)
{
    char* p = static_cast<char*>(data);
    uint32_t done = 0;
    if (error != nullptr)
        *error = 0;
    while (done < cb) {
        const uint32_t want = (cb - done < kChunk) ? cb - done : kChunk;
        const int n = recv(s, p + done, static_cast<int>(want), 0);
        if (n == 0)
            break; // the peer has ended the connection
        if (n < 0) {
            if (error != nullptr)
                *error = WSAGetLastError();
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return done;
}
