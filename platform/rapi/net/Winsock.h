// Small owners for Winsock: the library's start-up count and one socket.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

// Keeps Winsock started for as long as it lives; Winsock counts starts and cleanups itself.
class CWinsockSession {
public:
    CWinsockSession() { m_ok = (WSAStartup(MAKEWORD(2, 2), &m_data) == 0); }
    ~CWinsockSession()
    {
        if (m_ok)
            WSACleanup();
    }
    CWinsockSession(const CWinsockSession&) = delete;
    CWinsockSession& operator=(const CWinsockSession&) = delete;
    bool Ok() const { return m_ok; }

private:
    WSADATA m_data = {};
    bool m_ok = false;
};

// Owns one socket and closes it when it goes.
class CSocket {
public:
    CSocket() = default;
    explicit CSocket(SOCKET s) : m_socket(s) {}
    ~CSocket() { Reset(); }
    CSocket(CSocket&& other) noexcept : m_socket(other.Detach()) {}
    CSocket& operator=(CSocket&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    SOCKET Get() const { return m_socket; }
    bool Valid() const { return m_socket != INVALID_SOCKET; }
    SOCKET Detach()
    {
        SOCKET s = m_socket;
        m_socket = INVALID_SOCKET;
        return s;
    }
    void Reset(SOCKET s = INVALID_SOCKET)
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        m_socket = s;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
};

// Small writes (a command word, then a record) must not wait for delayed acknowledgements.
void SetNoDelay(SOCKET s);

// A connected socket to 127.0.0.1:port with TCP_NODELAY, or an invalid one.
CSocket ConnectLoopback(uint16_t port);

// A socket listening on 127.0.0.1:port (never reachable from another machine; port 0 takes a
// free one), or an invalid one. *bound, when given, gets the port it holds. reuseAddress lets
// a fixed port be taken again while connections of an earlier run linger.
CSocket ListenLoopback(uint16_t port, uint16_t* bound = nullptr, bool reuseAddress = false);

// Sends all bytes; false when the connection failed first. *sent says how many went.
bool SendAll(SOCKET s, const void* data, uint32_t cb, uint32_t* sent = nullptr);
// The same for two blocks that go out as one gathered send (either may be empty).
bool SendAll(SOCKET s, const void* first, uint32_t cbFirst, const void* second, uint32_t cbSecond, uint32_t* sent);

// Receives until all bytes have arrived or the peer has ended the connection. Returns the
// count that arrived; *error is the Winsock error when receiving failed, 0 otherwise.
uint32_t ReceiveAll(SOCKET s, void* data, uint32_t cb, int* error = nullptr);
