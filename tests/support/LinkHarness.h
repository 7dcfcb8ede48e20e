// Pieces of the connection tests: a stream that notes what had happened when it was
// released, and message pumping for a given time or until something has happened.
#pragma once

#include <windows.h>

#include <functional>

#include "FakeRapi.h"
#include "ViewHarness.h"

class ReleaseWatchingStream : public AnsweringStream {
public:
    FakeRapi* fake = nullptr;
    bool closeWasLastWriteAtRelease = false;
    int uninitCallsAtRelease = -1;
    size_t writesAtRelease = 0;

    ULONG STDMETHODCALLTYPE Release() override
    {
        closeWasLastWriteAtRelease = !writes.empty() && writes.back() == std::vector<uint8_t>(4, 0);
        uninitCallsAtRelease = fake ? fake->uninitCalls : -1;
        writesAtRelease = writes.size();
        return AnsweringStream::Release();
    }
};

// Handles this thread's messages until done() holds or the time is up; true when done.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

inline void PumpFor(DWORD ms)
{
    PumpUntil(nullptr, ms);
}
