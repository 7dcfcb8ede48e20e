#include "RapiLink.h"

#include <new>

#include "RapiWire.h"
#include "Winsock.h"

namespace {
constexpr DWORD kRetryMs = 200;
} // namespace

CRapiLink::CRapiLink(uint16_t port) : m_port(port), m_linkUp(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CRapiLink* CRapiLink::Start(uint16_t port)
{
    CRapiLink* link = new (std::nothrow) CRapiLink(port);
    if (link == nullptr)
        return nullptr;
    if (link->m_linkUp.Get() == nullptr) {
        delete link;
        return nullptr;
    }
    // The thread holds its own reference to this library, so that a caller who frees the
    // library without CeRapiUninit does not pull the code out from under it.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&CRapiLink::ThreadMain),
                            &self)) {
        delete link;
        return nullptr;
    }
    if (!link->m_worker.Start(&CRapiLink::ThreadMain, link)) {
        FreeLibrary(self);
        delete link;
        return nullptr;
    }
    return link;
}

// The thread sets the link event, so it ends before the event is closed. Every wait of the
// thread also waits on the stop, so this returns promptly whatever the network does.
CRapiLink::~CRapiLink()
{
    m_worker.Stop();
    EndSession();
}

HANDLE CRapiLink::DuplicateEndEvent()
{
    CCriticalSectionLock lock(m_sessionLock);
    if (m_sessionEnd.get() == nullptr)
        return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), m_sessionEnd->Get(), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool CRapiLink::BeginSession()
{
    std::unique_ptr<CHandle> end(new (std::nothrow) CHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    if (end.get() == nullptr || end->Get() == nullptr)
        return false;
    CCriticalSectionLock lock(m_sessionLock);
    m_sessionEnd = std::move(end);
    return true;
}

void CRapiLink::EndSession()
{
    CCriticalSectionLock lock(m_sessionLock);
    if (m_sessionEnd.get() != nullptr)
        SetEvent(m_sessionEnd->Get());
    m_sessionEnd.reset();
}

DWORD WINAPI CRapiLink::ThreadMain(void* self)
{
    static_cast<CRapiLink*>(self)->Run();
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CRapiLink::ThreadMain), &module);
    FreeLibraryAndExitThread(module, 0);
}

void CRapiLink::Run()
{
    CWinsockSession winsock;
    if (!winsock.Ok())
        return;
    do {
        HoldOneLink();
        ResetEvent(m_linkUp.Get());
        EndSession(); // the streams of this link end with it
    } while (!m_worker.WaitForStop(kRetryMs));
}

bool CRapiLink::HoldOneLink()
{
    // Every wait here, the connect included, ends on the stop too, so that an uninit never
    // hangs on a peer that does not accept or does not answer.
    CSocket s = ConnectLoopback(m_port, m_worker.StopEvent());
    if (!s.Valid())
        return false;
    CSocketWatch watch(s.Get(), m_worker.StopEvent(), INFINITE);
    if (!watch.Ok())
        return false;
    const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_LINK};
    if (!SendAll(s.Get(), &request, sizeof(request), nullptr, &watch))
        return false;
    int32_t answer = 0;
    if (ReceiveAll(s.Get(), &answer, sizeof(answer), nullptr, &watch) != sizeof(answer) || answer < 0)
        return false;
    if (!BeginSession())
        return false;
    SetEvent(m_linkUp.Get()); // the service accepted the link
    // Nothing more crosses; the link lasts until the service goes or the stop.
    char discard[64];
    int error = 0;
    while (ReceiveSome(s.Get(), discard, sizeof(discard), &error, &watch) > 0) {
    }
    return true;
}
