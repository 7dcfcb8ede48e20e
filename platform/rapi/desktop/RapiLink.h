// The desktop's link to the device-side service between CeRapiInitEx and CeRapiUninit: a
// background thread that connects, holds the link open and reconnects when it drops, and the
// event that is signalled while the link is up.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "ResourceGuards.h"
#include "WorkerThread.h"

class CRapiLink {
public:
    // Starts connecting at once; returns null when the thread or the events cannot be made.
    static CRapiLink* Start(uint16_t port);
    // Stops the thread, waits for it and closes every handle, the link event included.
    ~CRapiLink();

    CRapiLink(const CRapiLink&) = delete;
    CRapiLink& operator=(const CRapiLink&) = delete;

    HANDLE LinkEvent() const { return m_linkUp.Get(); }
    bool IsUp() const { return WaitForSingleObject(m_linkUp.Get(), 0) == WAIT_OBJECT_0; }
    uint16_t Port() const { return m_port; }

private:
    explicit CRapiLink(uint16_t port);
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // Connects, asks for the link and holds it until it drops or a stop; true when the
    // service had accepted it.
    bool HoldOneLink();

    uint16_t m_port;
    CHandle m_linkUp; // manual reset: set while the link is up
    CWorkerThread m_worker;
};
