// A RAPI.DLL for tests that exports CeRapiInitEx and CeRapiInvoke but not CeRapiUninit, and
// records the arguments each receives.
#include <windows.h>

#include "rapi.h"

#include "PartialRapi.h"

namespace {
// One record for the whole DLL, which starts from its defaults at each load. The caller's pointers
// are only stored, never followed, so a null is recorded like any other value.
PartialRapiCalls g_calls;
}

extern "C" __declspec(dllexport) HRESULT __stdcall CeRapiInitEx(RAPIINIT* init)
{
    ++g_calls.initCalls;
    g_calls.init = init;
    return PARTIAL_RAPI_INIT_RESULT;
}

extern "C" __declspec(dllexport) HRESULT
    __stdcall CeRapiInvoke(LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                           BYTE** ppOutput, IRAPIStream** ppStream, DWORD reserved)
{
    ++g_calls.invokeCalls;
    g_calls.dllPath = dllPath;
    g_calls.functionName = functionName;
    g_calls.cbInput = cbInput;
    g_calls.pInput = pInput;
    g_calls.pcbOutput = pcbOutput;
    g_calls.ppOutput = ppOutput;
    g_calls.ppStream = ppStream;
    g_calls.reserved = reserved;
    return PARTIAL_RAPI_INVOKE_RESULT;
}

extern "C" __declspec(dllexport) PartialRapiCalls* __stdcall PartialRapiRecorded()
{
    // Gives out the live record, not a copy: later calls show through the same pointer, which is
    // dead once the DLL is unloaded.
    return &g_calls;
}
