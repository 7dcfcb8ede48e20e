// An IRAPIStream that passes every call to the real stream and logs when each Read and Write
// returned. It holds one reference to the inner stream and gives it back when released.
#pragma once

#include <windows.h>

#include <vector>

#include "EventLog.h"
#include "rapi.h"

namespace bench {

class TimedStream : public IRAPIStream {
public:
    TimedStream(IRAPIStream* inner, EventLog& log);

    // Keeps a copy of the bytes of the next Read larger than one word (a frame's compressed
    // bytes), so the zlib floors can run on exactly what crossed the link.
    void CaptureNextPayload() { m_captureNext = true; }
    const std::vector<BYTE>& CapturedPayload() const { return m_captured; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG cb, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

    HRESULT STDMETHODCALLTYPE SetRapiStat(RAPISTREAMFLAG flag, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRapiStat(RAPISTREAMFLAG flag, DWORD* value) override;

private:
    ~TimedStream();

    IRAPIStream* m_inner;
    EventLog& m_log;
    LONG m_refs = 1;
    bool m_captureNext = false;
    std::vector<BYTE> m_captured;
};

} // namespace bench
