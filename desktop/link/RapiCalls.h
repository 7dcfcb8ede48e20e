// The three remote API entries the link calls, in one table. Each function is handed the table
// it was called through, so a table that is the base of a larger object (the binding to
// RAPI.DLL, or a test's own) finds that object without a global.
#pragma once

#include <windows.h>

#include "rapi.h"

struct RapiCalls {
    HRESULT (*initEx)(const RapiCalls* rapi, RAPIINIT* init);
    HRESULT (*uninit)(const RapiCalls* rapi);
    HRESULT (*invoke)
    (const RapiCalls* rapi, LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* input, DWORD* pcbOutput,
     BYTE** ppOutput, IRAPIStream** ppStream, DWORD reserved);
};
