/*
 * Times request and reply round trips over loopback for three ways of writing the same reply.
 * MeasureReplies opens one connection per style and sends the style word first, which ServeReplies
 * needs before it can choose its write policy. After that each request is a single word holding
 * the wanted byte count, and the reply is exactly that many bytes. A zero word ends a connection.
 */
#include "TransportFloor.h"

#include <memory>
#include <new>
#include <utility>

#include "Stopwatch.h"
#include "TcpRapiStream.h"

namespace bench {

namespace {

constexpr uint32_t kHeaderBytes = 12;
// Caps what one request word can make the host allocate: 64 MiB.
constexpr uint32_t kLargestReply = 64u << 20;

// Releases a stream when it goes.
struct StreamRef {
    // Takes over the caller's reference without adding one; a null stream is accepted and can be
    // tested afterwards.
    explicit StreamRef(CTcpRapiStream* s) : stream(s) {}
    ~StreamRef()
    {
        if (stream != nullptr)
            stream->Release();
    }
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;
    CTcpRapiStream* stream;
};

bool ReadAll(IRAPIStream* stream, void* buffer, ULONG cb)
{
    ULONG done = 0;
    // A short transfer counts as failure even when the call itself succeeds.
    return SUCCEEDED(stream->Read(buffer, cb, &done)) && done == cb;
}

bool WriteAll(IRAPIStream* stream, const void* buffer, ULONG cb)
{
    ULONG done = 0;
    return SUCCEEDED(stream->Write(buffer, cb, &done)) && done == cb;
}

} // namespace

void ServeReplies(CSocket socket)
{
    uint32_t style = 0;
    // The range check comes before the cast, so a word above 2 ends the connection before a stream
    // is made.
    if (ReceiveAll(socket.Get(), &style, sizeof(style)) != sizeof(style) ||
        style > static_cast<uint32_t>(ReplyStyle::StepsCoalesced))
        return;
    const ReplyStyle how = static_cast<ReplyStyle>(style);
    StreamRef end(CTcpRapiStream::Create(
        std::move(socket), how == ReplyStyle::StepsCoalesced ? WritePolicy::Coalesce : WritePolicy::Immediate));
    if (end.stream == nullptr)
        return;
    std::vector<char> reply;
    for (;;) {
        uint32_t cb = 0;
        // The closing 0 word leaves here too, being below the 12-byte minimum, as does a failed
        // read.
        if (!ReadAll(end.stream, &cb, sizeof(cb)) || cb < kHeaderBytes || cb > kLargestReply)
            return;
        // The buffer only grows, so repeated requests of one size allocate and fill it once, on
        // the first.
        if (reply.size() < cb)
            reply.resize(cb, 0x5a);
        if (how == ReplyStyle::OneWrite) {
            WriteAll(end.stream, reply.data(), cb);
            continue;
        }
        // Three writes at offsets 0, 4 and 8, then the rest; a 100-byte reply goes out as 4, 4, 4
        // and 88 bytes.
        for (uint32_t word = 0; word < kHeaderBytes; word += 4)
            WriteAll(end.stream, reply.data() + word, 4);
        WriteAll(end.stream, reply.data() + kHeaderBytes, cb - kHeaderBytes);
    }
}

ReplyTimes MeasureReplies(uint16_t port, uint32_t cbReply, int warmup, int runs)
{
    ReplyTimes times;
    if (cbReply < kHeaderBytes || cbReply > kLargestReply)
        return times;
    // The styles, samples and ends arrays share the index s, so their order must match.
    const ReplyStyle styles[] = {ReplyStyle::OneWrite, ReplyStyle::StepsImmediate, ReplyStyle::StepsCoalesced};
    std::vector<double>* samples[] = {&times.oneWriteMs, &times.stepsImmediateMs, &times.stepsCoalescedMs};
    std::unique_ptr<StreamRef> ends[3];
    for (int s = 0; s < 3; ++s) {
        CSocket socket;
        const int64_t start = Now();
        // Retries for about 30 seconds per style. Giving up returns three empty sample sets, as
        // timing starts only when all the connections are open.
        while (!(socket = ConnectLoopback(port)).Valid()) {
            if (MsSince(start) > 30000)
                return times;
            Sleep(20);
        }
        const uint32_t styleWord = static_cast<uint32_t>(styles[s]);
        if (!SendAll(socket.Get(), &styleWord, sizeof(styleWord)))
            return times;
        // The requesting end is the desktop's: it writes through.
        ends[s].reset(new StreamRef(CTcpRapiStream::Create(std::move(socket))));
        if (ends[s]->stream == nullptr)
            return times;
    }
    std::vector<char> block(cbReply - kHeaderBytes);
    bool ok[3] = {true, true, true};
    for (int i = 0; i < warmup + runs; ++i) {
        for (int s = 0; s < 3; ++s) {
            if (!ok[s])
                continue;
            IRAPIStream* end = ends[s]->stream;
            const int64_t begin = Now();
            uint32_t header[3] = {};
            ok[s] = WriteAll(end, &cbReply, sizeof(cbReply));
            for (uint32_t& word : header)
                ok[s] = ok[s] && ReadAll(end, &word, sizeof(word));
            // A 12-byte reply has no rest, so the fourth read is skipped.
            ok[s] = ok[s] && (block.empty() || ReadAll(end, block.data(), static_cast<ULONG>(block.size())));
            const double ms = MsSince(begin);
            // One failure discards the style's earlier samples and drops it from later rounds,
            // while the others carry on. With warmup 5 and runs 60, rounds 5 to 64 are kept.
            if (!ok[s])
                samples[s]->clear();
            else if (i >= warmup)
                samples[s]->push_back(ms);
        }
    }
    const uint32_t close = 0;
    for (const std::unique_ptr<StreamRef>& end : ends)
        WriteAll(end->stream, &close, sizeof(close));
    return times;
}

} // namespace bench
