#include "FrameExchange.h"

#include "CommandWord.h"
#include "FrameCodec.h"
#include "Protocol.h"

namespace {

HRESULT ReadWord(IRAPIStream* stream, DWORD& word)
{
    ULONG done = 0;
    return stream->Read(&word, sizeof(word), &done);
}

FrameExchange Polling(HRESULT hr, DWORD cbPayload = 0)
{
    const FrameExchange exchange = {hr, true, cbPayload};
    return exchange;
}

FrameExchange Stopped(HRESULT hr)
{
    const FrameExchange exchange = {hr, false, 0};
    return exchange;
}

// The header words one at a time, each read's failure ending the reply before the next.
HRESULT ReadReplyHeader(IRAPIStream* stream, FrameReplyHeader& reply)
{
    HRESULT hr = ReadWord(stream, reply.dwTag);
    if (FAILED(hr))
        return hr;
    if (reply.dwTag != CMD_SCREEN)
        return E_FAIL;
    hr = ReadWord(stream, reply.cbCompressed);
    if (FAILED(hr))
        return hr;
    return ReadWord(stream, reply.cbPayload);
}

} // namespace

FrameExchange ExchangeFrame(IRAPIStream* stream, CGrowBuffer& compressed, CGrowBuffer& frame)
{
    if (stream == nullptr)
        return Polling(E_FAIL);
    HRESULT hr = WriteCommand(stream, CMD_SCREEN);
    if (FAILED(hr))
        return Polling(hr);

    FrameReplyHeader reply = {};
    hr = ReadReplyHeader(stream, reply);
    if (FAILED(hr))
        return Stopped(hr);
    // Sizes beyond the largest frame are refused before anything is allocated, as a reply
    // there is no room for.
    if (!ReplySizesFit(reply) || !compressed.Reserve(reply.cbCompressed) || !frame.Reserve(reply.cbPayload))
        return Stopped(E_OUTOFMEMORY);
    if (reply.cbCompressed == 0)
        return Polling(hr);

    ULONG received = 0;
    hr = stream->Read(compressed.Data(), reply.cbCompressed, &received);
    if (FAILED(hr) || received != reply.cbCompressed)
        return Polling(hr);
    // The whole room is offered, not cbPayload: the decoded length is what is checked.
    DWORD length = 0;
    if (!DecompressPayload(frame.Data(), frame.Capacity(), compressed.Data(), reply.cbCompressed, length) ||
        PayloadImageBytes(frame.Data(), length) == 0)
        return Polling(hr);
    return Polling(hr, length);
}
