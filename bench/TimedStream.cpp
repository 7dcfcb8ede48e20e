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

HRESULT STDMETHODCALLTYPE TimedStream::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TimedStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE TimedStream::Release()
{
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE TimedStream::Read(void* buffer, ULONG cb, ULONG* done)
{
    ULONG got = 0;
    const int64_t begin = Now();
    const HRESULT hr = m_inner->Read(buffer, cb, &got);
    const int64_t end = Now();
    m_log.Add(EventKind::Read, begin, end, FirstWord(buffer, got), got);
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

HRESULT STDMETHODCALLTYPE TimedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    return m_inner->Seek(move, origin, position);
}
HRESULT STDMETHODCALLTYPE TimedStream::SetSize(ULARGE_INTEGER size)
{
    return m_inner->SetSize(size);
}
HRESULT STDMETHODCALLTYPE TimedStream::CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                              ULARGE_INTEGER* written)
{
    return m_inner->CopyTo(target, cb, read, written);
}
HRESULT STDMETHODCALLTYPE TimedStream::Commit(DWORD flags)
{
    return m_inner->Commit(flags);
}
HRESULT STDMETHODCALLTYPE TimedStream::Revert()
{
    return m_inner->Revert();
}
HRESULT STDMETHODCALLTYPE TimedStream::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type)
{
    return m_inner->LockRegion(offset, cb, type);
}
HRESULT STDMETHODCALLTYPE TimedStream::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type)
{
    return m_inner->UnlockRegion(offset, cb, type);
}
HRESULT STDMETHODCALLTYPE TimedStream::Stat(STATSTG* stat, DWORD flags)
{
    return m_inner->Stat(stat, flags);
}
HRESULT STDMETHODCALLTYPE TimedStream::Clone(IStream** clone)
{
    return m_inner->Clone(clone);
}
HRESULT STDMETHODCALLTYPE TimedStream::SetRapiStat(RAPISTREAMFLAG flag, DWORD value)
{
    return m_inner->SetRapiStat(flag, value);
}
HRESULT STDMETHODCALLTYPE TimedStream::GetRapiStat(RAPISTREAMFLAG flag, DWORD* value)
{
    return m_inner->GetRapiStat(flag, value);
}

} // namespace bench
