// The remote API as the link tests' own table of calls: the test sets how each entry answers
// and reads back what the viewer passed. Each fake is an object of its own, handed to the
// view or the link, so nothing of one test is left for the next.
#pragma once

#include <windows.h>

#include <atomic>
#include <cwchar>

#include "RapiCalls.h"
#include "rapi.h"

class FakeRapi : public RapiCalls {
public:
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

    // The link event of the newest start and the tick it was handed out at, written before the
    // count grows: a watching thread reads them once it sees the count change. The event stays
    // open until the next start or the fake's end.
    HANDLE linkEvent = nullptr;
    DWORD linkHandedOutAt = 0;
    std::atomic<int> linksHandedOut{0};

    FakeRapi() : RapiCalls{InitEx, Uninit, Invoke} {}
    ~FakeRapi()
    {
        if (m_linkEvent != nullptr)
            CloseHandle(m_linkEvent);
    }
    FakeRapi(const FakeRapi&) = delete;
    FakeRapi& operator=(const FakeRapi&) = delete;

private:
    static FakeRapi& Of(const RapiCalls* rapi) { return *const_cast<FakeRapi*>(static_cast<const FakeRapi*>(rapi)); }

    static void CopyName(wchar_t (&to)[64], LPCWSTR from)
    {
        to[0] = L'\0';
        if (from != nullptr)
            std::wcsncpy(to, from, 63);
        to[63] = L'\0';
    }

    static HRESULT InitEx(const RapiCalls* rapi, RAPIINIT* init)
    {
        FakeRapi& f = Of(rapi);
        ++f.initCalls;
        f.initCbSize = init->cbSize;
        f.initEventIn = init->heRapiInit;
        f.initResultIn = init->hrRapiInit;
        if (f.initResult < 0)
            return f.initResult;
        // Each start gives a new event, as RAPI does; the last one is closed with the fake.
        if (f.m_linkEvent != nullptr)
            CloseHandle(f.m_linkEvent);
        f.m_linkEvent = CreateEventW(nullptr, TRUE, f.signalLink ? TRUE : FALSE, nullptr);
        init->heRapiInit = f.m_linkEvent;
        init->hrRapiInit = S_OK;
        f.linkEvent = f.m_linkEvent;
        f.linkHandedOutAt = GetTickCount();
        ++f.linksHandedOut;
        return f.initResult;
    }

    static HRESULT Invoke(const RapiCalls* rapi, LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* input,
                          DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppStream, DWORD reserved)
    {
        FakeRapi& f = Of(rapi);
        ++f.invokeCalls;
        CopyName(f.invokeDll, dllPath);
        CopyName(f.invokeFunction, functionName);
        f.invokeCbInput = cbInput;
        f.invokeInput = input;
        f.invokeOutputAddresses = pcbOutput != nullptr && ppOutput != nullptr;
        f.invokeStreamAddress = ppStream != nullptr;
        f.invokeReserved = reserved;
        if (f.invokeResult < 0) {
            // Nothing promises that a refused invocation leaves the stream pointer alone: write
            // garbage there, as a broken or hostile RAPI might, so that a caller keeping it shows.
            if (ppStream != nullptr)
                *ppStream = reinterpret_cast<IRAPIStream*>(static_cast<UINT_PTR>(0xDEAD0000u));
            return f.invokeResult;
        }
        if (pcbOutput != nullptr)
            *pcbOutput = 0;
        if (ppOutput != nullptr)
            *ppOutput = nullptr;
        if (ppStream != nullptr) {
            *ppStream = f.nextStream;
            f.nextStream = nullptr;
        }
        return f.invokeResult;
    }

    static HRESULT Uninit(const RapiCalls* rapi)
    {
        ++Of(rapi).uninitCalls;
        return S_OK;
    }

    HANDLE m_linkEvent = nullptr;
};
