// What every IRAPIStream of ours has in common, so that a stream class writes only its Read
// and Write: the reference count, QueryInterface, and E_NOTIMPL for the IStream and
// IRAPIStream calls that a byte pipe has no use for (position, size, state, time-outs).
// For the stand-ins, the tests and the bench; the device library only calls a stream.
#pragma once

#include <windows.h>

#include "rapi.h"

class CRapiStreamBase : public IRAPIStream {
public:
    // IUnknown. A new stream holds one reference, its maker's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            LastReleased();
        return static_cast<ULONG>(left);
    }
    // The count as it stands; below zero after one Release too many.
    LONG References() const { return m_refs; }

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // IRAPIStream: no time-outs are offered.
    HRESULT STDMETHODCALLTYPE SetRapiStat(RAPISTREAMFLAG, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRapiStat(RAPISTREAMFLAG, DWORD*) override { return E_NOTIMPL; }

protected:
    CRapiStreamBase() = default;
    virtual ~CRapiStreamBase() = default;
    CRapiStreamBase(const CRapiStreamBase&) = delete;
    CRapiStreamBase& operator=(const CRapiStreamBase&) = delete;

    // The last reference is gone: a stream made with new deletes itself. One that lives on
    // the stack (a test's) does nothing here.
    virtual void LastReleased() { delete this; }

private:
    volatile LONG m_refs = 1;
};
