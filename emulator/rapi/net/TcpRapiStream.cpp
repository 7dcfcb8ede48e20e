#include "TcpRapiStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Reads smaller than this are served from one receive of up to this size.
constexpr size_t kReadAheadSize = 64 * 1024;
// Coalescing holds writes while they add up to no more than this; a larger block goes out at
// once, together with what is held, without being copied.
constexpr size_t kHoldLimit = 4 * 1024;

HRESULT SendFailure()
{
    const int error = WSAGetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : STG_E_WRITEFAULT;
}

// What a stream answers once its link has ended.
const HRESULT kLinkEnded = HRESULT_FROM_WIN32(ERROR_CONNECTION_ABORTED);

HANDLE DuplicateOwnHandle(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}
} // namespace

CTcpRapiStream* CTcpRapiStream::Create(CSocket socket, WritePolicy policy, HANDLE linkEnd)
{
    if (!socket.Valid())
        return nullptr;
    CTcpRapiStream* stream = new (std::nothrow) CTcpRapiStream(std::move(socket), policy, linkEnd);
    if (stream != nullptr && linkEnd != nullptr && (stream->m_watch == nullptr || !stream->m_watch->Ok())) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

CTcpRapiStream::CTcpRapiStream(CSocket socket, WritePolicy policy, HANDLE linkEnd)
    : m_socket(std::move(socket)), m_linkEnd(linkEnd != nullptr ? DuplicateOwnHandle(linkEnd) : nullptr),
      m_policy(policy)
{
    SetNoDelay(m_socket.Get());
    if (m_linkEnd.Get() != nullptr)
        m_watch.reset(new (std::nothrow) CSocketWatch(m_socket.Get(), m_linkEnd.Get(), INFINITE));
}

CTcpRapiStream::~CTcpRapiStream()
{
    // The last thing this end does: nobody is left to hear of a failure.
    SendHeld();
}

HRESULT CTcpRapiStream::SendHeld()
{
    if (SUCCEEDED(m_sendFailure) && !m_held.empty()) {
        if (!SendAll(m_socket.Get(), m_held.data(), static_cast<uint32_t>(m_held.size()), nullptr, m_watch.get()))
            m_sendFailure = SendFailure();
    }
    m_held.clear();
    return m_sendFailure;
}

HRESULT CTcpRapiStream::Read(void* buffer, ULONG cb, ULONG* done)
{
    if (done != nullptr)
        *done = 0;
    if (buffer == nullptr && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (LinkEnded())
        return kLinkEnded;

    // The peer answers only what it has been sent.
    const HRESULT sent = SendHeld();
    if (FAILED(sent))
        return sent;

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
            got += ReceiveAll(m_socket.Get(), out + got, cb - got, &error, m_watch.get());
            break;
        }
        m_readAhead.resize(kReadAheadSize);
        m_readPos = 0;
        const int n = ReceiveSome(m_socket.Get(), m_readAhead.data(), static_cast<uint32_t>(kReadAheadSize), &error,
                                  m_watch.get());
        if (n <= 0) {
            m_readAhead.clear();
            break; // 0: the peer has ended the connection
        }
        m_readAhead.resize(static_cast<size_t>(n));
    }
    // A read that the link's end cut short fails, whatever had arrived.
    if (LinkEnded())
        return kLinkEnded;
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
    if (FAILED(m_sendFailure))
        return m_sendFailure;
    if (LinkEnded())
        return kLinkEnded;
    if (m_policy == WritePolicy::Coalesce && m_held.size() + cb <= kHoldLimit) {
        const char* bytes = static_cast<const char*>(buffer);
        m_held.insert(m_held.end(), bytes, bytes + cb);
        if (done != nullptr)
            *done = cb;
        return S_OK;
    }
    // What is held goes first, in the same send.
    const uint32_t held = static_cast<uint32_t>(m_held.size());
    uint32_t sent = 0;
    const bool ok = SendAll(m_socket.Get(), m_held.data(), held, buffer, cb, &sent, m_watch.get());
    m_held.clear();
    if (done != nullptr)
        *done = sent > held ? sent - held : 0;
    if (!ok) {
        const HRESULT failure = LinkEnded() ? kLinkEnded : SendFailure();
        // Coalesced writes may already have been reported as done: this end stays failed.
        if (m_policy == WritePolicy::Coalesce)
            m_sendFailure = failure;
        return failure;
    }
    return S_OK;
}
