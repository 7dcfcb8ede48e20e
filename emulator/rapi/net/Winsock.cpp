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

CSocketWatch::CSocketWatch(SOCKET s, HANDLE stop, DWORD timeoutMs)
    : m_socket(s), m_stop(stop), m_event(WSACreateEvent()), m_selected(false), m_start(GetTickCount()),
      m_timeoutMs(timeoutMs), m_connectResult(WSAEWOULDBLOCK)
{
    if (m_event != WSA_INVALID_EVENT)
        m_selected = WSAEventSelect(s, m_event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == 0;
}

CSocketWatch::~CSocketWatch()
{
    if (m_selected) {
        WSAEventSelect(m_socket, nullptr, 0);
        u_long blocking = 0;
        ioctlsocket(m_socket, FIONBIO, &blocking);
    }
    if (m_event != WSA_INVALID_EVENT)
        WSACloseEvent(m_event);
}

bool CSocketWatch::Stopped() const
{
    return m_stop != nullptr && WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0;
}

bool CSocketWatch::Wait()
{
    if (!Ok()) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    DWORD left = INFINITE;
    if (m_timeoutMs != INFINITE) {
        const DWORD spent = GetTickCount() - m_start;
        left = spent < m_timeoutMs ? m_timeoutMs - spent : 0;
    }
    // The stop comes first, so that it wins over a socket that is ready at the same moment.
    const HANDLE waits[2] = {m_stop, m_event};
    const DWORD first = m_stop != nullptr ? 0 : 1;
    const DWORD result = WaitForMultipleObjects(2 - first, waits + first, FALSE, left);
    if (result == WAIT_OBJECT_0 + (1 - first)) {
        WSANETWORKEVENTS events = {};
        if (WSAEnumNetworkEvents(m_socket, m_event, &events) != 0)
            return false;
        if ((events.lNetworkEvents & FD_CONNECT) != 0)
            m_connectResult = events.iErrorCode[FD_CONNECT_BIT];
        return true;
    }
    if (result == WAIT_OBJECT_0 && first == 0)
        WSASetLastError(WSAEINTR);
    else if (result == WAIT_TIMEOUT)
        WSASetLastError(WSAETIMEDOUT);
    else
        WSASetLastError(WSAEINVAL);
    return false;
}

CSocket ConnectLoopback(uint16_t port, HANDLE stop, DWORD timeoutMs)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid())
        return s;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    {
        CSocketWatch watch(s.Get(), stop, timeoutMs);
        if (!watch.Ok())
            return CSocket();
        if (connect(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                return CSocket();
            while (watch.ConnectResult() == WSAEWOULDBLOCK) {
                if (!watch.Wait())
                    return CSocket();
            }
            if (watch.ConnectResult() != 0)
                return CSocket();
        }
    }
    // With nobody listening, the system may pick the very port asked for as this socket's own
    // and connect the socket to itself; it would then read its own request as the answer.
    sockaddr_in local = {};
    int length = sizeof(local);
    if (getsockname(s.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_port == address.sin_port)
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
        setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (bind(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s.Get(), SOMAXCONN) != 0 || getsockname(s.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return CSocket();
    if (bound != nullptr)
        *bound = ntohs(address.sin_port);
    return s;
}

bool ReadableWithin(SOCKET s, DWORD timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

bool SendAll(SOCKET s, const void* data, uint32_t cb, uint32_t* sent, CSocketWatch* watch)
{
    uint32_t done = 0;
    const bool ok = SendAll(s, nullptr, 0, data, cb, &done, watch);
    if (sent != nullptr)
        *sent = done;
    return ok;
}

bool SendAll(SOCKET s, const void* first, uint32_t cbFirst, const void* second, uint32_t cbSecond, uint32_t* sent,
             CSocketWatch* watch)
{
    const uint32_t total = cbFirst + cbSecond;
    uint32_t done = 0;
    while (done < total && (watch == nullptr || !watch->Stopped())) {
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
        if (WSASend(s, parts, count, &n, 0, nullptr, nullptr) != 0) {
            if (watch != nullptr && WSAGetLastError() == WSAEWOULDBLOCK && watch->Wait())
                continue;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (sent != nullptr)
        *sent = done;
    return done == total;
}

int ReceiveSome(SOCKET s, void* data, uint32_t cb, int* error, CSocketWatch* watch)
{
    *error = 0;
    const int want = static_cast<int>(cb < kChunk ? cb : kChunk);
    for (;;) {
        if (watch != nullptr && watch->Stopped()) {
            *error = WSAEINTR;
            return -1;
        }
        const int n = recv(s, static_cast<char*>(data), want, 0);
        if (n >= 0)
            return n;
        if (watch != nullptr && WSAGetLastError() == WSAEWOULDBLOCK && watch->Wait())
            continue;
        *error = WSAGetLastError();
        return -1;
    }
}

uint32_t ReceiveAll(SOCKET s, void* data, uint32_t cb, int* error, CSocketWatch* watch)
{
    char* p = static_cast<char*>(data);
    uint32_t done = 0;
    int failure = 0;
    while (done < cb) {
        const int n = ReceiveSome(s, p + done, cb - done, &failure, watch);
        if (n <= 0)
            break; // 0: the peer has ended the connection
        done += static_cast<uint32_t>(n);
    }
    if (error != nullptr)
        *error = failure;
    return done;
}
