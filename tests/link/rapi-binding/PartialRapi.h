// A RAPI.DLL for the binding's test that exports CeRapiInitEx and CeRapiInvoke but not
// CeRapiUninit. It keeps nothing: each entry answers through what it was handed, so that what
// the binding passed can be seen, and returns a result of its own.
#pragma once

#include <windows.h>

#include "rapi.h"

// Distinct results, so that passing them through unchanged can be seen.
constexpr HRESULT PARTIAL_RAPI_INIT_RESULT = 0x00000007;
constexpr HRESULT PARTIAL_RAPI_INIT_NULL_RESULT = 0x00000008; // CeRapiInitEx given no block
constexpr HRESULT PARTIAL_RAPI_INVOKE_RESULT = static_cast<HRESULT>(0x8004A1B2);

// CeRapiInitEx writes the block's own address into heRapiInit and cbSize + 1 into hrRapiInit.

// CeRapiInvoke, given this block as its input (cbInput its size), writes into it every
// argument as it arrived; given any other input it writes nothing.
struct PartialRapiInvokeSeen {
    LPCWSTR dllPath;
    LPCWSTR functionName;
    DWORD cbInput;
    BYTE* pInput;
    DWORD* pcbOutput;
    BYTE** ppOutput;
    IRAPIStream** ppStream;
    DWORD reserved;
};
