#include "FakeRapi.h"

#include <cwchar>

namespace {

FakeRapiState g_state;
HANDLE g_linkEvent = nullptr; // the fake's own; closed on the next init and at unload

// Keeps at most 63 characters; wcsncpy adds no terminator to a longer name, so the last element is
// set by hand. Null becomes an empty name.
void CopyName(wchar_t (&to)[64], LPCWSTR from)
{
    to[0] = L'\0';
    if (from != nullptr)
        std::wcsncpy(to, from, 63);
    to[63] = L'\0';
}

} // namespace

extern "C" {

__declspec(dllexport) FakeRapiState* STDAPICALLTYPE FakeRapiControl()
{
    return &g_state;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CeRapiInitEx(RAPIINIT* init)
{
    ++g_state.initCalls;
    g_state.initCbSize = init->cbSize;
    g_state.initEventIn = init->heRapiInit;
    g_state.initResultIn = init->hrRapiInit;
    if (g_state.initResult < 0)
        return g_state.initResult;
    if (g_linkEvent != nullptr)
        CloseHandle(g_linkEvent);
    g_linkEvent = CreateEventW(nullptr, TRUE, g_state.signalLink ? TRUE : FALSE, nullptr);
    init->heRapiInit = g_linkEvent;
    init->hrRapiInit = S_OK;
    g_state.linkEvent = g_linkEvent;
    g_state.linkHandedOutAt = GetTickCount();
    ++g_state.linksHandedOut;
    return g_state.initResult;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CeRapiInvoke(LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                 BYTE** ppOutput, IRAPIStream** ppStream, DWORD reserved)
{
    ++g_state.invokeCalls;
    CopyName(g_state.invokeDll, dllPath);
    CopyName(g_state.invokeFunction, functionName);
    g_state.invokeCbInput = cbInput;
    g_state.invokeInput = pInput;
    g_state.invokeOutputAddresses = pcbOutput != nullptr && ppOutput != nullptr;
    g_state.invokeStreamAddress = ppStream != nullptr;
    g_state.invokeReserved = reserved;
    if (g_state.invokeResult < 0) {
        // Nothing promises that a refused invocation leaves the stream pointer alone: write
        // garbage there, as a broken or hostile RAPI might, so that a caller keeping it shows.
        if (ppStream != nullptr)
            *ppStream = reinterpret_cast<IRAPIStream*>(static_cast<UINT_PTR>(0xDEAD0000u));
        return g_state.invokeResult;
    }
    if (pcbOutput != nullptr)
        *pcbOutput = 0;
    if (ppOutput != nullptr)
        *ppOutput = nullptr;
    if (ppStream != nullptr) {
        *ppStream = g_state.nextStream;
        // Each stream is handed out once, with its reference; another invocation gives null until
        // a test sets the next one.
        g_state.nextStream = nullptr;
    }
    return g_state.invokeResult;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CeRapiUninit()
{
    ++g_state.uninitCalls;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH && g_linkEvent != nullptr) {
        CloseHandle(g_linkEvent);
        g_linkEvent = nullptr;
    }
    return TRUE;
}

} // extern "C"
