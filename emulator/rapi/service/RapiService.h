// The handheld's RAPI service: accepts desktop connections on 127.0.0.1 and serves each on a
// thread of its own (link, invocation or status request).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "ResourceGuards.h"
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
    // The service's count of one call: active from before the desktop hears that it runs,
    // finished once the owners declared after it in a scope have given everything back.
    class CCallCount {
    public:
        explicit CCallCount(CRapiService& service) : m_service(service) {}
        ~CCallCount();
        CCallCount(const CCallCount&) = delete;
        CCallCount& operator=(const CCallCount&) = delete;
        void Accepted();
        void Entered() { m_bEntered = true; }

    private:
        CRapiService& m_service;
        bool m_bAccepted = false;
        bool m_bEntered = false;
    };
    // One extension call: filled by the connection, run by its invocation thread.
    struct Invocation {
        std::wstring path;
        std::string exportName;
        CSocket* socket = nullptr;     // the desktop's connection; the call's stream takes it over
        CLocalMemory* input = nullptr; // handed to the called function, which frees it
        DWORD cbInput = 0;
        CCallCount* count = nullptr;
        HMODULE module = nullptr; // loaded by the invocation thread, freed after it ended
        HRESULT refusal = S_OK;   // why the function could not be called
    };
    static DWORD WINAPI ConnectionThread(void* context);
    static DWORD WINAPI InvocationThread(void* context);
    void Serve(SOCKET s);
    void ServeLink(SOCKET s);
    void ServeStatus(SOCKET s);
    void ServeInvocation(CSocket s);
    // Reads the request and runs the call; everything the call was given or loaded is gone
    // when it returns. The result is the refusal still owed to the desktop, or S_OK when
    // nothing is (the call answered itself, or the desktop went away).
    HRESULT RunInvocation(CSocket& s);

    std::wstring m_folder;
    CWinsockSession m_winsock;
    CSocket m_listener;
    uint16_t m_port = 0;
    volatile LONG m_connections = 0; // connection threads running
    volatile LONG m_active = 0;
    volatile LONG m_finished = 0;
};
