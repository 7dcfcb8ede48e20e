// The desktop entry points of the RAPI.DLL stand-in: start and end the link to the emulated
// handheld's service, and invoke a device library's function in stream mode.
#include <winsock2.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "CriticalSection.h"
#include "RapiLink.h"
#include "RapiWire.h"
#include "ResourceGuards.h"
#include "TcpRapiStream.h"
#include "Winsock.h"
#include "rapi.h"

namespace {

// One link per process. The event handed out by CeRapiInitEx belongs to the link and is
// closed by CeRapiUninit, or by the next CeRapiInitEx, which replaces the link.
// The lock is made when the DLL is loaded, before any entry point can be called.
CCriticalSection g_lock;
CRapiLink* g_link = nullptr;

void AppendBytes(std::vector<char>& out, const void* data, size_t cb)
{
    const char* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + cb);
}

} // namespace

extern "C" HRESULT STDAPICALLTYPE CeRapiInitEx(RAPIINIT* init)
{
    if (init == nullptr || init->cbSize != sizeof(RAPIINIT))
        return E_INVALIDARG;
    CCriticalSectionLock lock(g_lock);
    delete g_link; // an init without uninit replaces the earlier link
    g_link = CRapiLink::Start(rapiwire::ServicePort());
    if (g_link == nullptr) {
        init->heRapiInit = nullptr;
        init->hrRapiInit = E_FAIL;
        return E_FAIL;
    }
    init->heRapiInit = g_link->LinkEvent();
    init->hrRapiInit = S_OK;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE CeRapiUninit()
{
    CCriticalSectionLock lock(g_lock);
    if (g_link == nullptr)
        return E_FAIL;
    delete g_link;
    g_link = nullptr;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE CeRapiInvoke(LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* pInput,
                                               DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppStream,
                                               DWORD reserved)
{
    if (pcbOutput != nullptr)
        *pcbOutput = 0;
    if (ppOutput != nullptr)
        *ppOutput = nullptr;
    if (ppStream == nullptr)
        return E_NOTIMPL; // only stream mode is offered
    *ppStream = nullptr;
    if (dllPath == nullptr || functionName == nullptr || (pInput == nullptr && cbInput != 0))
        return E_INVALIDARG;
    const rapiwire::InvokeRequest body = {static_cast<uint32_t>(wcslen(dllPath)),
                                          static_cast<uint32_t>(wcslen(functionName)), cbInput};
    if (!rapiwire::IsValidInvokeRequest(body))
        return E_INVALIDARG;

    uint16_t port = 0;
    HANDLE rawLinkEnd = nullptr;
    {
        CCriticalSectionLock lock(g_lock);
        if (g_link == nullptr)
            return E_FAIL;
        rawLinkEnd = g_link->DuplicateEndEvent();
        port = g_link->Port();
    }
    // The invocation and its stream belong to the link that is up now and end with it.
    const CHandle linkEnd(rawLinkEnd);
    if (linkEnd.Get() == nullptr)
        return HRESULT_FROM_WIN32(ERROR_NOT_CONNECTED);

    CWinsockSession winsock;
    if (!winsock.Ok())
        return E_FAIL;
    CSocket s = ConnectLoopback(port, linkEnd.Get());
    if (!s.Valid())
        return HRESULT_FROM_WIN32(ERROR_NOT_CONNECTED);

    const rapiwire::RequestHeader header = {rapiwire::kMagic, rapiwire::OP_INVOKE};
    std::vector<char> request;
    AppendBytes(request, &header, sizeof(header));
    AppendBytes(request, &body, sizeof(body));
    AppendBytes(request, dllPath, body.cchLibrary * sizeof(wchar_t));
    AppendBytes(request, functionName, body.cchFunction * sizeof(wchar_t));
    if (cbInput != 0)
        AppendBytes(request, pInput, cbInput);
    int32_t answer = E_FAIL;
    {
        // Bounded, and ended at once by a drop of the link: with the 5,000 ms link wait and the
        // loopback connect's bound, a Connect lasts at most about 17 s, whatever the service does.
        CSocketWatch watch(s.Get(), linkEnd.Get(), rapiwire::kInvokeAnswerMs);
        if (!watch.Ok())
            return E_FAIL;
        if (!SendAll(s.Get(), request.data(), static_cast<uint32_t>(request.size()), nullptr, &watch))
            return HRESULT_FROM_WIN32(ERROR_NOT_CONNECTED);
        if (ReceiveAll(s.Get(), &answer, 4, nullptr, &watch) != 4)
            return E_FAIL;
    }
    if (answer < 0)
        return answer;

    CTcpRapiStream* stream = CTcpRapiStream::Create(std::move(s), WritePolicy::Immediate, linkEnd.Get());
    if (stream == nullptr)
        return E_OUTOFMEMORY;
    *ppStream = stream;
    return S_OK;
}
