// An IRAPIStream that passes Read and Write to the real stream and logs when each returned;
// the calls that a byte pipe does not offer fail here, as they would there. It holds one
// reference to the inner stream and gives it back when released.
#pragma once

#include <windows.h>

#include <vector>

#include "EventLog.h"
#include "RapiStreamBase.h"

namespace bench {

class TimedStream : public CRapiStreamBase {
public:
    TimedStream(IRAPIStream* inner, EventLog& log);

    // Keeps a copy of the bytes of the next Read larger than one word (a frame's compressed
    // bytes), so the zlib floors can run on exactly what crossed the link.
    void CaptureNextPayload() { m_captureNext = true; }
    const std::vector<BYTE>& CapturedPayload() const { return m_captured; }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG cb, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override;

private:
    ~TimedStream() override;

    IRAPIStream* m_inner;
    EventLog& m_log;
    bool m_captureNext = false;
    std::vector<BYTE> m_captured;
};

} // namespace bench
