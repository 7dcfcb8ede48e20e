/*
 * Puts a time stamp on either side of each inner Read or Write, then logs both stamps with the
 * first word of the data and the byte count. The inner result goes back to the caller unchanged.
 * Once a capture has been requested, Read also copies one payload.
 */
#include "TimedStream.h"

#include <cstring>

#include "Stopwatch.h"

namespace bench {

namespace {

uint32_t FirstWord(const void* buffer, ULONG bytes)
{
    uint32_t word = 0;
    if (buffer != nullptr && bytes >= sizeof(word))
        std::memcpy(&word, buffer, sizeof(word));
    return word;
}

} // namespace

TimedStream::TimedStream(IRAPIStream* inner, EventLog& log) : m_inner(inner), m_log(log)
{
    m_inner->AddRef();
}

TimedStream::~TimedStream()
{
    m_inner->Release();
}

HRESULT STDMETHODCALLTYPE TimedStream::Read(void* buffer, ULONG cb, ULONG* done)
{
    ULONG got = 0;
    const int64_t begin = Now();
    const HRESULT hr = m_inner->Read(buffer, cb, &got);
    const int64_t end = Now();
    m_log.Add(EventKind::Read, begin, end, FirstWord(buffer, got), got);
    // A failed Read, or one asking for 4 bytes or fewer, leaves the request pending. Copying after
    // the end stamp keeps it out of the logged time.
    if (m_captureNext && SUCCEEDED(hr) && cb > sizeof(uint32_t)) {
        const BYTE* bytes = static_cast<const BYTE*>(buffer);
        m_captured.assign(bytes, bytes + got);
        m_captureNext = false;
    }
    if (done != nullptr)
        *done = got;
    return hr;
}

HRESULT STDMETHODCALLTYPE TimedStream::Write(const void* buffer, ULONG cb, ULONG* done)
{
    ULONG put = 0;
    const int64_t begin = Now();
    const HRESULT hr = m_inner->Write(buffer, cb, &put);
    const int64_t end = Now();
    m_log.Add(EventKind::Write, begin, end, FirstWord(buffer, cb), put);
    if (done != nullptr)
        *done = put;
    return hr;
}

} // namespace bench
