// IRAPIStream over one TCP connection; both the desktop and the device end are one of these.
#pragma once

#include <memory>
#include <vector>

#include "Winsock.h"

#include "RapiStreamBase.h"
#include "ResourceGuards.h"

// How an end's writes reach the socket.
enum class WritePolicy {
    // Every Write is one send, and its result is that send's.
    Immediate,
    // Small writes are held and go out together, in one send, when this end next reads or is
    // released, or with the next large block. The device writes a frame reply as three words
    // and a block and reads its next command right after, so the reply crosses in one send;
    // under Wine each send wakes the other end's wineserver. A held send that fails fails the
    // next Read or Write of this end, so no failure goes unseen.
    Coalesce,
};

class CTcpRapiStream final : public CRapiStreamBase {
public:
    // Takes over the connected socket. The new stream holds one reference, the caller's.
    // linkEnd (may be null) is an event of the link the stream was opened through, signalled
    // when that link ends: from then on every Read and Write fails, a pending one at once, as
    // a real link ends the streams of a handheld that goes away. The stream keeps a duplicate.
    static CTcpRapiStream* Create(CSocket socket, WritePolicy policy = WritePolicy::Immediate,
                                  HANDLE linkEnd = nullptr);

    // ISequentialStream. Read waits until all bytes asked for have arrived or the peer has
    // ended the connection; the done count says how many arrived. Write sends all or fails.
    // Small reads are served from one receive of whatever has arrived: a frame reply is read
    // as three words and a block, and under Wine every socket call is costly.
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG cb, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG cb, ULONG* done) override;

private:
    CTcpRapiStream(CSocket socket, WritePolicy policy, HANDLE linkEnd);
    ~CTcpRapiStream() override;
    bool LinkEnded() const { return m_watch != nullptr && m_watch->Stopped(); }

    // Sends what is held; returns the failure of this or an earlier held send, else S_OK.
    HRESULT SendHeld();

    CWinsockSession m_winsock; // keeps Winsock up for the socket, whoever else cleans up
    CSocket m_socket;
    CHandle m_linkEnd;                     // null for a stream that ends only with its socket
    std::unique_ptr<CSocketWatch> m_watch; // waits on the socket and m_linkEnd together
    std::vector<char> m_readAhead;         // received, not yet read
    size_t m_readPos = 0;
    const WritePolicy m_policy;
    std::vector<char> m_held;     // written, not yet sent
    HRESULT m_sendFailure = S_OK; // a held send that failed; every later call fails with it
};
