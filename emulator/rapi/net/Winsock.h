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

// A loopback connect completes at once when the peer accepts; only a peer whose accept queue
// is full delays it, and the system would then retry its SYN for about two minutes. 2 s lets a
// busy peer catch up (the first SYN retry comes after 1 s) and bounds every caller's wait.
constexpr DWORD kLoopbackConnectMs = 2000;

// Lets every wait on one socket also end on a stop event or at a deadline. Under Wine nothing
// but closesocket wakes a blocked recv from another thread, so the socket is switched to
// non-blocking event mode with an event beside it (WSAEventSelect, which Windows XP has), and
// a wait covers both that event and the stop. Blocking mode comes back when the watch goes.
class CSocketWatch {
public:
    // stop may be null; timeoutMs counts from now for all waits together (INFINITE: none).
    CSocketWatch(SOCKET s, HANDLE stop, DWORD timeoutMs);
    ~CSocketWatch();
    CSocketWatch(const CSocketWatch&) = delete;
    CSocketWatch& operator=(const CSocketWatch&) = delete;

    bool Ok() const { return m_event != WSA_INVALID_EVENT && m_selected; }
    // Whether the stop event has been signalled.
    bool Stopped() const;
    // Waits until the socket may make progress. False on the stop (WSAEINTR), at the deadline
    // (WSAETIMEDOUT) or when waiting fails; WSAGetLastError then says which.
    bool Wait();
    // The outcome of a non-blocking connect once Wait has seen it: 0, or the Winsock error.
    // WSAEWOULDBLOCK while no outcome has been seen.
    int ConnectResult() const { return m_connectResult; }

private:
    SOCKET m_socket;
    HANDLE m_stop;
    WSAEVENT m_event;
    bool m_selected;
    DWORD m_start;
    DWORD m_timeoutMs;
    int m_connectResult;
};

// A connected socket to 127.0.0.1:port with TCP_NODELAY, or an invalid one: the connect gives
// up after timeoutMs, or at once when stop (may be null) is signalled.
CSocket ConnectLoopback(uint16_t port, HANDLE stop = nullptr, DWORD timeoutMs = kLoopbackConnectMs);

// A socket listening on 127.0.0.1:port (never reachable from another machine; port 0 takes a
// free one), or an invalid one. *bound, when given, gets the port it holds. reuseAddress lets
// a fixed port be taken again while connections of an earlier run linger.
CSocket ListenLoopback(uint16_t port, uint16_t* bound = nullptr, bool reuseAddress = false);

// Whether s has something to read (for a listener: a connection to accept) within timeoutMs.
// For the loopback peers of tools and tests, which wait on one socket at a time.
bool ReadableWithin(SOCKET s, DWORD timeoutMs);

// In each of these, watch (may be null) is the socket's watch: its waits replace the blocking
// call's, so its stop or deadline ends them with a failure.

// Sends all bytes; false when the connection failed first. *sent says how many went.
bool SendAll(SOCKET s, const void* data, uint32_t cb, uint32_t* sent = nullptr, CSocketWatch* watch = nullptr);
// The same for two blocks that go out as one gathered send (either may be empty).
bool SendAll(SOCKET s, const void* first, uint32_t cbFirst, const void* second, uint32_t cbSecond, uint32_t* sent,
             CSocketWatch* watch = nullptr);

// One receive of what has arrived, at most cb bytes: the count (> 0), 0 when the peer has
// ended the connection, or -1 with *error set to the Winsock error.
int ReceiveSome(SOCKET s, void* data, uint32_t cb, int* error, CSocketWatch* watch = nullptr);

// Receives until all bytes have arrived or the peer has ended the connection. Returns the
// count that arrived; *error is the Winsock error when receiving failed, 0 otherwise.
uint32_t ReceiveAll(SOCKET s, void* data, uint32_t cb, int* error = nullptr, CSocketWatch* watch = nullptr);
