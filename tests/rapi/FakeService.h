// A service that speaks the stand-in's wire but behaves as the test says: it accepts when told,
// answers what it is told and stalls where a hostile or stuck handheld would. Its listen queue
// can be made small, so that a test can fill it the way a service that stops accepting does.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <vector>

#include "RapiWire.h"
#include "Winsock.h"

class FakeService {
public:
    explicit FakeService(int backlog = SOMAXCONN)
    {
        CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (!s.Valid() || bind(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(s.Get(), backlog) != 0 ||
            getsockname(s.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_listener = std::move(s);
    }
    uint16_t Port() const { return m_port; }

    // Accepts one connection within timeoutMs and reads its request header: the op, or 0
    // when nothing came.
    CSocket Accept(uint32_t* op, DWORD timeoutMs = 10000)
    {
        *op = 0;
        if (!ReadableWithin(m_listener.Get(), timeoutMs))
            return CSocket();
        CSocket s(accept(m_listener.Get(), nullptr, nullptr));
        rapiwire::RequestHeader header = {};
        if (!s.Valid() || ReceiveAll(s.Get(), &header, sizeof(header)) != sizeof(header) ||
            header.magic != rapiwire::kMagic)
            return CSocket();
        *op = header.op;
        return s;
    }

    // Accepts the link and answers it; an invalid socket when no link came.
    CSocket AcceptLink()
    {
        uint32_t op = 0;
        CSocket s = Accept(&op);
        if (op != rapiwire::OP_LINK || !Answer(s, S_OK))
            return CSocket();
        return s;
    }

    // Accepts an invocation and reads its whole request, answering nothing yet.
    CSocket AcceptInvocation()
    {
        uint32_t op = 0;
        CSocket s = Accept(&op);
        rapiwire::InvokeRequest body = {};
        if (op != rapiwire::OP_INVOKE || ReceiveAll(s.Get(), &body, sizeof(body)) != sizeof(body))
            return CSocket();
        std::vector<char> rest((body.cchLibrary + body.cchFunction) * sizeof(wchar_t) + body.cbInput);
        if (!rest.empty() && ReceiveAll(s.Get(), rest.data(), static_cast<uint32_t>(rest.size())) != rest.size())
            return CSocket();
        return s;
    }

    static bool Answer(const CSocket& s, HRESULT hr)
    {
        const int32_t word = hr;
        return s.Valid() && SendAll(s.Get(), &word, sizeof(word));
    }

    // Connects to this service until a connect fails: its accept queue is then full, and the
    // next connect waits in the system's SYN retries. The connections are kept in `held`.
    bool FillAcceptQueue(std::vector<CSocket>& held)
    {
        for (int i = 0; i < 64; ++i) {
            // Below the system's first SYN retry (1 s): a connect that does not complete by
            // then has been dropped by the full queue.
            CSocket s = ConnectLoopback(m_port, nullptr, 900);
            if (!s.Valid())
                return true;
            held.push_back(std::move(s));
        }
        return false;
    }

    // Whether a connection to this service's port is waiting for the system to accept its
    // SYN: what a connect into a full accept queue looks like.
    bool HasConnectWaiting() const
    {
        // The table is the whole machine's: other runs' closed connections can fill any fixed
        // size, so take the size the system asks for (it may grow between the two calls).
        std::vector<char> table(sizeof(MIB_TCPTABLE));
        DWORD size = static_cast<DWORD>(table.size());
        DWORD status = ERROR_INSUFFICIENT_BUFFER;
        for (int attempt = 0; attempt < 8 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
            table.resize(size + 64 * sizeof(MIB_TCPROW));
            size = static_cast<DWORD>(table.size());
            status = GetTcpTable(reinterpret_cast<MIB_TCPTABLE*>(table.data()), &size, FALSE);
        }
        if (status != NO_ERROR)
            return false;
        const MIB_TCPTABLE* rows = reinterpret_cast<const MIB_TCPTABLE*>(table.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW& row = rows->table[i];
            if (row.dwState == MIB_TCP_STATE_SYN_SENT && ntohs(static_cast<u_short>(row.dwRemotePort)) == m_port)
                return true;
        }
        return false;
    }

private:
    CWinsockSession m_winsock;
    CSocket m_listener;
    uint16_t m_port = 0;
};
