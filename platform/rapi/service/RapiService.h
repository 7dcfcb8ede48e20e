// The handheld's RAPI service: accepts desktop connections on 127.0.0.1 and serves each on a
// thread of its own (link, invocation or status request).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "Winsock.h"

class CRapiService {
public:
    // libraryFolder: the only folder that libraries are loaded from.
    explicit CRapiService(std::wstring libraryFolder);

    // Binds and listens; port 0 takes a free port. False when the port cannot be had.
    bool Listen(uint16_t port);
    uint16_t BoundPort() const { return m_port; }

    // A desktop has one link and one stream per connection of the viewer, plus a few status
    // requests: 64 connections at once is far beyond any, and caps the service's threads
    // (one per connection, one more per invocation) where idle connections would pile up.
    // The next connection is answered ERROR_REQ_NOT_ACCEP and closed without a thread.
    static constexpr LONG kMaxConnections = 64;
    // A desktop sends each request whole right after connecting. A connection is dropped when
    // its header has not arrived this long after it was accepted, or an invocation's body (its
    // names and input) this long after the header.
    static constexpr DWORD kRequestWaitMs = 5000;

    // Accepts connections until the listening socket fails; never returns otherwise.
    void Run();

private:
    struct Connection;
    // One extension call: filled by the connection, run by its invocation thread.
    struct Invocation {
        CRapiService* service = nullptr;
        std::wstring path;
        std::string exportName;
        CSocket socket;
        BYTE* input = nullptr;
        DWORD cbInput = 0;
        HMODULE module = nullptr; // set by the invocation thread, freed after it ended
        bool called = false;      // the extension function was entered
    };
    static DWORD WINAPI ConnectionThread(void* context);
    static DWORD WINAPI InvocationThread(void* context);
    void Serve(SOCKET s);
    void ServeLink(SOCKET s);
    void ServeStatus(SOCKET s);
    void ServeInvocation(CSocket s);

    std::wstring m_folder;
    CWinsockSession m_winsock;
    CSocket m_listener;
    uint16_t m_port = 0;
    volatile LONG m_connections = 0; // connection threads running
    volatile LONG m_active = 0;
    volatile LONG m_finished = 0;
};
