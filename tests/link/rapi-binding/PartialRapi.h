// What the partial test RAPI.DLL records, shared by the DLL and the test that loads it.
#pragma once

#include <windows.h>

#include "rapi.h"

struct PartialRapiCalls {
    int initCalls = 0;
    RAPIINIT* init = nullptr;
    int invokeCalls = 0;
    LPCWSTR dllPath = nullptr;
    LPCWSTR functionName = nullptr;
    DWORD cbInput = 0;
    BYTE* pInput = nullptr;
    DWORD* pcbOutput = nullptr;
    BYTE** ppOutput = nullptr;
    IRAPIStream** ppStream = nullptr;
    DWORD reserved = 0;
};

// Distinct results, so that passing them through unchanged can be seen.
constexpr HRESULT PARTIAL_RAPI_INIT_RESULT = 0x00000007;
constexpr HRESULT PARTIAL_RAPI_INVOKE_RESULT = static_cast<HRESULT>(0x8004A1B2);

typedef PartialRapiCalls*(__stdcall* PFN_PartialRapiRecorded)();
