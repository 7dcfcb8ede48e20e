#include "RapiLink.h"

#include <new>

#include "RapiWire.h"
#include "Winsock.h"

namespace {
constexpr DWORD kRetryMs = 200;
} // namespace

CRapiLink::CRapiLink(uint16_t port) : m_port(port), m_linkUp(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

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

// The thread sets the link event, so it ends before the event is closed.
CRapiLink::~CRapiLink()
{
    m_worker.Stop();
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
    } while (!m_worker.WaitForStop(kRetryMs));
}

bool CRapiLink::HoldOneLink()
{
    CSocket s = ConnectLoopback(m_port);
    if (!s.Valid())
        return false;
    const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_LINK};
    if (!SendAll(s.Get(), &request, sizeof(request)))
        return false;

    // Everything after the request waits on the stop event too, so that an uninit never hangs
    // on a peer that does not answer.
    HANDLE network = WSACreateEvent();
    if (network == WSA_INVALID_EVENT)
        return false;
    bool held = false;
    if (WSAEventSelect(s.Get(), network, FD_READ | FD_CLOSE) == 0) {
        int32_t answer = 0;
        uint32_t answered = 0;
        const HANDLE waits[2] = {m_worker.StopEvent(), network};
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            WSANETWORKEVENTS events = {};
            if (WSAEnumNetworkEvents(s.Get(), network, &events) != 0)
                break;
            if ((events.lNetworkEvents & FD_READ) != 0) {
                char buffer[64];
                const int n = recv(s.Get(), buffer, sizeof(buffer), 0);
                if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK))
                    break;
                for (int i = 0; i < n && answered < 4; ++i, ++answered)
                    reinterpret_cast<char*>(&answer)[answered] = buffer[i];
                if (answered == 4 && !held) {
                    if (answer < 0)
                        break;
                    held = true;
                    SetEvent(m_linkUp.Get()); // the service accepted the link
                }
            }
            if ((events.lNetworkEvents & FD_CLOSE) != 0)
                break; // the service went away
        }
        WSAEventSelect(s.Get(), nullptr, 0);
    }
    WSACloseEvent(network);
    return held;
}
