// The frame exchange alone, on a scripted stream with no window: what it writes and reads, in
// which order and sizes, what it returns and how the two buffers end up.
// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "FrameCodec.h"
#include "FrameExchange.h"
#include "ScriptedFrames.h"

namespace {

// Reads with these indices succeed with S_FALSE instead of S_OK, so a result that should be
// the read's own success code shows whether it is passed on.
class SuccessCodeStream : public ScriptedStream {
public:
    // Zero-based, in the order of the calls: 0 is the tag, 1 the compressed size, 2 the payload
    // size, 3 the compressed block.
    std::set<size_t> falseReads;

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG cb, ULONG* done) override
    {
        // Taken before the base call, because that call counts the read and readCalls would then
        // name the next one.
        const size_t index = readCalls;
        const HRESULT hr = ScriptedStream::Read(buffer, cb, done);
        return SUCCEEDED(hr) && falseReads.count(index) != 0 ? S_FALSE : hr;
    }
};

const BufferAllocator& NoMemory()
{
    // Static, so the reference handed out stays valid for as long as a buffer uses the allocator.
    // Its release function does nothing, since no block ever comes from it.
    static const BufferAllocator none = {[](void*, size_t) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    return none;
}

std::vector<uint8_t> Corrupted(std::vector<uint8_t> z)
{
    // Eight bytes from one third on: a 300-byte stream changes at 100 to 107. The length stays
    // true, so the block is read whole and only decoding can notice; the second bound covers very
    // short streams.
    for (size_t i = z.size() / 3; i < z.size() / 3 + 8 && i < z.size(); ++i)
        z[i] ^= 0x5A;
    return z;
}

} // namespace

TEST(FrameExchange, EveryEndOfTheExchange)
{
    const std::vector<uint8_t> payload = MakePayload(40, 30, 5);
    const std::vector<uint8_t> z = Compress(payload);
    const uint32_t cb = static_cast<uint32_t>(z.size());
    const uint32_t cbPayload = static_cast<uint32_t>(payload.size());
    std::vector<uint8_t> shortPayload = payload;
    // The header still describes 40 x 30 at two bytes a pixel, 2400 image bytes, but only 100 of
    // them follow the info block.
    shortPayload.resize(FRAME_INFO_SIZE + 100);
    const std::vector<uint8_t> shortZ = Compress(shortPayload);
    const HRESULT broken = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
    const ScriptedStream::Fault fail{broken, -1};

    struct Row {
        const char* name;
        std::function<void(SuccessCodeStream&, CGrowBuffer& frameBuf)> script;
        HRESULT hr;
        // In the rows, false marks a failure after the request went out but before the compressed
        // block is asked for: an unread header or a refused allocation. A failed request, and
        // whatever goes wrong from the block on, leaves polling on.
        bool keepPolling;
        uint32_t shown;             // cbPayload of the result
        std::vector<ULONG> reads;   // sizes asked, in order
        uint32_t compCapacity, frameCapacity;
        size_t unread = 0;          // scripted bytes left in the stream
        bool written = true;        // the request went out whole
    };
    const std::vector<Row> rows = {
        {"request write fails", [&](SuccessCodeStream& s, CGrowBuffer&) { s.writeFaults = {{0, fail}}; }, broken, true,
         0, {}, 0, 0, 0, false},
        {"request written short",
         [&](SuccessCodeStream& s, CGrowBuffer&) { s.writeFaults = {{0, ScriptedStream::Fault{S_OK, 1}}}; }, E_FAIL,
         true, 0, {}, 0, 0, 0, false},
        {"tag read fails", [&](SuccessCodeStream& s, CGrowBuffer&) { s.readFaults = {{0, fail}}; }, broken, false, 0,
         {4}, 0, 0},
        {"wrong tag: the sizes stay unread",
         [&](SuccessCodeStream& s, CGrowBuffer&) { PushRawReply(s, 999, cb, cbPayload, z); }, E_FAIL, false, 0, {4}, 0,
         0, 8 + z.size()},
        {"compressed size read fails",
         [&](SuccessCodeStream& s, CGrowBuffer&) { s.PushWord(CMD_SCREEN); s.readFaults = {{1, fail}}; }, broken,
         false, 0, {4, 4}, 0, 0},
        {"payload size read fails",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             s.PushWord(CMD_SCREEN);
             s.PushWord(cb);
             s.readFaults = {{2, fail}};
         },
         broken, false, 0, {4, 4, 4}, 0, 0},
        {"sizes beyond the largest frame allocate nothing",
         [&](SuccessCodeStream& s, CGrowBuffer&) { PushRawReply(s, CMD_SCREEN, cb, MAX_FRAME_PAYLOAD_BYTES + 1, z); },
         E_OUTOFMEMORY, false, 0, {4, 4, 4}, 0, 0, z.size()},
        {"no memory for the frame",
         [&](SuccessCodeStream& s, CGrowBuffer& frameBuf) {
             // Only the frame buffer runs dry: the compressed buffer still grows to cb, and the
             // block stays unread.
             frameBuf.SetAllocator(NoMemory());
             PushRawReply(s, CMD_SCREEN, cb, cbPayload, z);
         },
         E_OUTOFMEMORY, false, 0, {4, 4, 4}, cb, 0, z.size()},
        {"nothing compressed: the payload size read's own success",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             // With nothing to read, no fourth read is made, so the last success code comes from
             // read 2. The frame buffer has grown to cbPayload all the same.
             PushRawReply(s, CMD_SCREEN, 0, cbPayload);
             s.falseReads = {2};
         },
         S_FALSE, true, 0, {4, 4, 4}, 0, cbPayload},
        {"compressed read fails",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             PushRawReply(s, CMD_SCREEN, cb, cbPayload, z);
             s.readFaults = {{3, fail}};
         },
         broken, true, 0, {4, 4, 4, cb}, cb, cbPayload, z.size()},
        {"compressed read short",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             // The fault takes three bytes off the read, which still succeeds; those three stay in
             // the stream and the incomplete block shows nothing.
             PushRawReply(s, CMD_SCREEN, cb, cbPayload, z);
             s.readFaults = {{3, ScriptedStream::Fault{S_OK, 3}}};
         },
         S_OK, true, 0, {4, 4, 4, cb}, cb, cbPayload, 3},
        {"corrupt zlib data",
         [&](SuccessCodeStream& s, CGrowBuffer&) { PushRawReply(s, CMD_SCREEN, cb, cbPayload, Corrupted(z)); }, S_OK,
         true, 0, {4, 4, 4, cb}, cb, cbPayload},
        {"inflates to more than the announced payload",
         [&](SuccessCodeStream& s, CGrowBuffer&) { PushRawReply(s, CMD_SCREEN, cb, cbPayload - 1, z); }, S_OK, true, 0,
         {4, 4, 4, cb}, cb, cbPayload - 1},
        {"payload shorter than its header's image",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             // The full size is announced, so the buffer has room and inflating succeeds; what
             // rejects the frame is the decoded length set against its header.
             PushRawReply(s, CMD_SCREEN, static_cast<uint32_t>(shortZ.size()), cbPayload, shortZ);
         },
         S_OK, true, 0, {4, 4, 4, static_cast<ULONG>(shortZ.size())}, static_cast<uint32_t>(shortZ.size()), cbPayload},
        {"a frame to show: the block read's own success",
         [&](SuccessCodeStream& s, CGrowBuffer&) {
             PushRawReply(s, CMD_SCREEN, cb, cbPayload, z);
             s.falseReads = {3};
         },
         S_FALSE, true, cbPayload, {4, 4, 4, cb}, cb, cbPayload},
        {"a frame with room to spare in the buffer",
         [&](SuccessCodeStream& s, CGrowBuffer& frameBuf) {
             // The result has to be the decoded length, cbPayload, not the capacity that is 500
             // bytes larger. A failed ASSERT here leaves only this lambda, not the test.
             ASSERT_TRUE(frameBuf.Reserve(cbPayload + 500));
             PushRawReply(s, CMD_SCREEN, cb, cbPayload, z);
         },
         S_OK, true, cbPayload, {4, 4, 4, cb}, cb, cbPayload + 500},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new stream and new buffers for each row, so that counts and capacities belong to it
        // alone.
        SuccessCodeStream s;
        CGrowBuffer compBuf, frameBuf;
        row.script(s, frameBuf);

        const FrameExchange got = ExchangeFrame(&s, compBuf, frameBuf);

        EXPECT_EQ(row.hr, got.hr);
        EXPECT_EQ(row.keepPolling, got.keepPolling);
        EXPECT_EQ(row.shown, got.cbPayload);
        EXPECT_EQ(1u, s.writeCalls);
        if (row.written) {
            ASSERT_EQ(1u, s.writes.size());
            EXPECT_EQ(4u, s.writes[0].size());
            EXPECT_EQ(CMD_SCREEN, s.WrittenWord(0));
        }
        EXPECT_EQ(row.reads, s.readSizes);
        EXPECT_EQ(row.unread, s.Remaining()) << "how far the reply was read";
        EXPECT_EQ(row.compCapacity, compBuf.Capacity());
        EXPECT_EQ(row.frameCapacity, frameBuf.Capacity());
        // No block without a capacity and no capacity without a block, whichever way the exchange
        // ended.
        EXPECT_EQ(compBuf.Data() == nullptr, compBuf.Capacity() == 0);
        EXPECT_EQ(frameBuf.Data() == nullptr, frameBuf.Capacity() == 0);
        if (got.cbPayload != 0) {
            EXPECT_EQ(0, std::memcmp(frameBuf.Data(), payload.data(), payload.size())) << "the decoded payload";
        }
        // Undoes what the no-memory row installed, before frameBuf is destroyed.
        frameBuf.SetAllocator(HeapAllocator());
    }
}

// A null stream ends like a request that could not be written: an error, but polling goes on and
// neither buffer is touched.
TEST(FrameExchange, NoStreamIsNoConnection)
{
    CGrowBuffer compBuf, frameBuf;
    const FrameExchange got = ExchangeFrame(nullptr, compBuf, frameBuf);
    EXPECT_EQ(E_FAIL, got.hr);
    EXPECT_TRUE(got.keepPolling);
    EXPECT_EQ(0u, got.cbPayload);
    EXPECT_EQ(nullptr, compBuf.Data());
    EXPECT_EQ(nullptr, frameBuf.Data());
}

// The buffers of one connection only grow, to exactly what a reply announces, and a reply
// that fits in them reuses their blocks.
TEST(FrameExchange, BuffersGrowOnlyToTheAnnouncedSizes)
{
    struct Step {
        uint32_t cbCompressed, cbPayload, compCapacity, frameCapacity;
        // False claims nothing about the addresses, since a growing block may stay where it is.
        bool sameBlocks;
    } steps[] = {
        {8000, 200, 8000, 200, false},
        {5000, 100, 8000, 200, true},
        {9000, 300, 9000, 300, false},
        {0, 0, 9000, 300, true},
    };
    // Declared outside the loop, because each step starts from the capacities the one before left:
    // 5000 after 8000 keeps 8000, and 9000 then grows to just 9000.
    CGrowBuffer compBuf, frameBuf;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.cbCompressed);
        ScriptedStream s;
        // A zlib stream names its method in the low four bits of the first byte, 8 for deflate;
        // 0x33 has 3 there, so inflating fails at once.
        PushRawReply(s, CMD_SCREEN, st.cbCompressed, st.cbPayload, std::vector<uint8_t>(st.cbCompressed, 0x33));
        BYTE* const comp = compBuf.Data();
        BYTE* const frame = frameBuf.Data();
        const FrameExchange got = ExchangeFrame(&s, compBuf, frameBuf);
        EXPECT_EQ(S_OK, got.hr);
        EXPECT_TRUE(got.keepPolling);
        EXPECT_EQ(0u, got.cbPayload) << "bytes that are not zlib show nothing";
        EXPECT_EQ(st.compCapacity, compBuf.Capacity());
        EXPECT_EQ(st.frameCapacity, frameBuf.Capacity());
        if (st.sameBlocks) {
            EXPECT_EQ(comp, compBuf.Data());
            EXPECT_EQ(frame, frameBuf.Data());
        }
    }
}
// clang-format on
