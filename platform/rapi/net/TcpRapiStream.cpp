#include "TcpRapiStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Reads smaller than this are served from one receive of up to this size.
constexpr size_t kReadAheadSize = 64 * 1024;
} // namespace

CTcpRapiStream* CTcpRapiStream::Create(CSocket socket)
{
    if (!socket.Valid())
        return nullptr;
    return new (std::nothrow) CTcpRapiStream(std::move(socket));
}

CTcpRapiStream::CTcpRapiStream(CSocket socket) : m_socket(std::move(socket))
{
    SetNoDelay(m_socket.Get());
}

HRESULT CTcpRapiStream::QueryInterface(REFIID iid, void** out)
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

ULONG CTcpRapiStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG CTcpRapiStream::Release()
{
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0)
        delete this; // closes this end of the connection
    return static_cast<ULONG>(left);
}

HRESULT CTcpRapiStream::Read(void* buffer, ULONG cb, ULONG* done)
{
    if (done != nullptr)
        *done = 0;
    if (buffer == nullptr && cb != 0)
        return STG_E_INVALIDPOINTER;

    char* out = static_cast<char*>(buffer);
    uint32_t got = 0;
    int error = 0;
    while (got < cb) {
        if (m_readPos < m_readAhead.size()) {
            const size_t n = std::min<size_t>(cb - got, m_readAhead.size() - m_readPos);
            std::memcpy(out + got, m_readAhead.data() + m_readPos, n);
            m_readPos += n;
            got += static_cast<uint32_t>(n);
            continue;
        }
        if (cb - got >= kReadAheadSize) {
            got += ReceiveAll(m_socket.Get(), out + got, cb - got, &error);
            break;
        }
        m_readAhead.resize(kReadAheadSize);
        m_readPos = 0;
        const int n = recv(m_socket.Get(), m_readAhead.data(), static_cast<int>(kReadAheadSize), 0);
        if (n <= 0) {
            m_readAhead.clear();
            if (n < 0)
                error = WSAGetLastError();
            break; // 0: the peer has ended the connection
        }
        m_readAhead.resize(static_cast<size_t>(n));
    }
    if (done != nullptr)
        *done = got;
    // Bytes that arrived before a reset still count: the short count tells that the peer went.
    if (error != 0 && got == 0)
        return HRESULT_FROM_WIN32(error);
    return S_OK;
}

HRESULT CTcpRapiStream::Write(const void* buffer, ULONG cb, ULONG* done)
{
    if (done != nullptr)
        *done = 0;
    if (buffer == nullptr && cb != 0)
        return STG_E_INVALIDPOINTER;
    uint32_t sent = 0;
    const bool ok = SendAll(m_socket.Get(), buffer, cb, &sent);
    if (done != nullptr)
        *done = sent;
    if (!ok) {
        const int error = WSAGetLastError();
        return error != 0 ? HRESULT_FROM_WIN32(error) : STG_E_WRITEFAULT;
    }
    return S_OK;
}
