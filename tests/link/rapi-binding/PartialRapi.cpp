#include <windows.h>

#include "rapi.h"

#include "PartialRapi.h"

extern "C" __declspec(dllexport) HRESULT __stdcall CeRapiInitEx(RAPIINIT* init)
{
    if (init == nullptr)
        return PARTIAL_RAPI_INIT_NULL_RESULT;
    init->heRapiInit = reinterpret_cast<HANDLE>(init);
    init->hrRapiInit = static_cast<HRESULT>(init->cbSize + 1);
    return PARTIAL_RAPI_INIT_RESULT;
}

extern "C" __declspec(dllexport) HRESULT
    __stdcall CeRapiInvoke(LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                           BYTE** ppOutput, IRAPIStream** ppStream, DWORD reserved)
{
    if (pInput != nullptr && cbInput == sizeof(PartialRapiInvokeSeen)) {
        PartialRapiInvokeSeen& seen = *reinterpret_cast<PartialRapiInvokeSeen*>(pInput);
        seen.dllPath = dllPath;
        seen.functionName = functionName;
        seen.cbInput = cbInput;
        seen.pInput = pInput;
        seen.pcbOutput = pcbOutput;
        seen.ppOutput = ppOutput;
        seen.ppStream = ppStream;
        seen.reserved = reserved;
    }
    return PARTIAL_RAPI_INVOKE_RESULT;
}
