// A RAPI.DLL of the link tests' own: the test program sets how each entry point answers and
// reads back what the viewer passed, through the state block that the DLL exports.
#pragma once

#include <windows.h>

#include <atomic>

#include "rapi.h"

struct FakeRapiState {
    // How the next calls answer.
    HRESULT initResult = S_OK;
    bool signalLink = true; // false: the link event never becomes signalled
    HRESULT invokeResult = S_OK;
    IRAPIStream* nextStream = nullptr; // handed to a successful invoke; its reference moves to the caller

    // What the viewer passed and how often it called.
    int initCalls = 0;
    int invokeCalls = 0;
    int uninitCalls = 0;
    DWORD initCbSize = 0;
    HANDLE initEventIn = nullptr;
    HRESULT initResultIn = 0;
    wchar_t invokeDll[64] = {};
    wchar_t invokeFunction[64] = {};
    DWORD invokeCbInput = 0xFFFFFFFF;
    const BYTE* invokeInput = reinterpret_cast<const BYTE*>(1);
    bool invokeOutputAddresses = false; // both output addresses given
    bool invokeStreamAddress = false;
    DWORD invokeReserved = 0xFFFFFFFF;

    // The link event of the newest init and the tick it was handed out at, written before the
    // count grows: a watching thread reads them once it sees the count change. The event stays
    // open until the next init or until the fake is unloaded.
    HANDLE linkEvent = nullptr;
    DWORD linkHandedOutAt = 0;
    std::atomic<int> linksHandedOut{0};
};

typedef FakeRapiState*(STDAPICALLTYPE* PFN_FakeRapiControl)();

// The state block of the fake loaded in this process, or null when the process has none.
inline FakeRapiState* LoadedFakeRapi()
{
    HMODULE module = GetModuleHandleW(L"RAPI.DLL");
    if (module == nullptr)
        return nullptr;
    auto get = reinterpret_cast<PFN_FakeRapiControl>(
        reinterpret_cast<void*>(GetProcAddress(module, "FakeRapiControl")));
    return get ? get() : nullptr;
}
