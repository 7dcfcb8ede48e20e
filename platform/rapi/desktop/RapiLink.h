// The desktop's link to the device-side service between CeRapiInitEx and CeRapiUninit: a
// background thread that connects, holds the link open and reconnects when it drops, and the
// event that is signalled while the link is up.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

class CRapiLink {
public:
    // Starts connecting at once; returns null when the thread or the events cannot be made.
    static CRapiLink* Start(uint16_t port);
    // Stops the thread, waits for it and closes every handle, the link event included.
    ~CRapiLink();

    CRapiLink(const CRapiLink&) = delete;
    CRapiLink& operator=(const CRapiLink&) = delete;

    HANDLE LinkEvent() const { return m_linkUp; }
    bool IsUp() const { return WaitForSingleObject(m_linkUp, 0) == WAIT_OBJECT_0; }
    uint16_t Port() const { return m_port; }

private:
    explicit CRapiLink(uint16_t port);
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // Connects, asks for the link and holds it until it drops or a stop; true when the
    // service had accepted it.
    bool HoldOneLink();

    uint16_t m_port;
    HANDLE m_linkUp = nullptr; // manual reset: set while the link is up
    HANDLE m_stop = nullptr;   // manual reset: set when the link is to end
    HANDLE m_thread = nullptr;
};
