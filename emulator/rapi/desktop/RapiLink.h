// The desktop's link to the device-side service between CeRapiInitEx and CeRapiUninit: a
// background thread that connects, holds the link open and reconnects when it drops, and the
// event that is signalled while the link is up.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "CriticalSection.h"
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
    uint16_t Port() const { return m_port; }

    // While the link is up: a new handle (the caller closes it) of an event that is signalled
    // when this link ends, by a drop or by the link's own end. Null while the link is down.
    // Each link that comes up has its own, so streams of a lost link stay ended.
    HANDLE DuplicateEndEvent();

private:
    explicit CRapiLink(uint16_t port);
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // Connects, asks for the link and holds it until it drops or a stop; true when the
    // service had accepted it.
    bool HoldOneLink();
    // Makes the end event of a link that has just come up, before the link event is set.
    bool BeginSession();
    // Signals and drops the end event of the link that was up, if any.
    void EndSession();

    uint16_t m_port;
    CHandle m_linkUp; // manual reset: set while the link is up
    CCriticalSection m_sessionLock;
    std::unique_ptr<CHandle> m_sessionEnd; // manual reset; null while the link is down
    CWorkerThread m_worker;
};
