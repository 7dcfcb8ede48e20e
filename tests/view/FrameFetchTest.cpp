// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedFrames.h"
#include "ViewHost.h"

namespace {

class FrameFetch : public ::testing::Test {
protected:
    void SetUp() override { Connect(); }

    // A fresh stream for the next exchange; the view is connected to it.
    ScriptedStream& Connect()
    {
        host.view.DetachStream();
        stream = std::make_unique<ScriptedStream>();
        host.view.AttachStream(stream.get());
        return *stream;
    }

    // Whether timer 1 is running; stops it, so every check starts from a stopped timer.
    bool TimerArmed() { return ::KillTimer(host.view.m_hWnd, CQuorvantView::IDT_POLL) != FALSE; }

    void ShowFirstFrame()
    {
        PushFrame(*stream, 240, 320);
        ASSERT_EQ(S_OK, host.view.FetchFrame());
        ASSERT_NE(nullptr, host.view.Frame().Bitmap());
        TimerArmed();
        Connect();
    }

    ViewHost host{200, 200};
    std::unique_ptr<ScriptedStream> stream;
};

std::vector<uint8_t> Corrupted(std::vector<uint8_t> z)
{
    for (size_t i = z.size() / 3; i < z.size() / 3 + 8 && i < z.size(); ++i)
        z[i] ^= 0x5A;
    return z;
}

// Blocks that can never be had.
const BufferAllocator& NoMemory()
{
    static const BufferAllocator none = {[](void*, size_t) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    return none;
}

void PushPayloadAs(ScriptedStream& s, const std::vector<uint8_t>& payload, uint32_t announcedPayload)
{
    const std::vector<uint8_t> z = Compress(payload);
    PushRawReply(s, CMD_SCREEN, static_cast<uint32_t>(z.size()), announcedPayload, z);
}

} // namespace

TEST_F(FrameFetch, FirstFrameSetsScrollSizeErasesAndPaintsBeforeReturning)
{
    host.Settle();
    const std::vector<uint8_t> payload = MakePayload(240, 320);
    PushReply(*stream, payload);

    EXPECT_EQ(S_OK, host.view.FetchFrame());

    ASSERT_EQ(1u, stream->writes.size());
    EXPECT_EQ(4u, stream->writes[0].size());
    EXPECT_EQ(static_cast<uint32_t>(CMD_SCREEN), stream->WrittenWord(0));
    const std::vector<ULONG> expectedReads = {4, 4, 4, static_cast<ULONG>(stream->input.size() - 12)};
    EXPECT_EQ(expectedReads, stream->readSizes);

    EXPECT_EQ(240, host.view.FrameWidth());
    EXPECT_EQ(320, host.view.FrameHeight());
    EXPECT_EQ(240, host.view.m_sizeAll.cx);
    EXPECT_EQ(320, host.view.m_sizeAll.cy);
    EXPECT_TRUE(host.HasVBar());
    EXPECT_GE(host.counts.erases, 1);
    EXPECT_GE(host.counts.paints, 1);
    EXPECT_TRUE(TimerArmed());

    ASSERT_NE(nullptr, host.view.Frame().Bitmap());
    EXPECT_EQ(240, host.view.Frame().Width());
    EXPECT_EQ(0, std::memcmp(host.view.Frame().Bits(), payload.data() + FRAME_INFO_SIZE, 153600));
}

TEST_F(FrameFetch, FrameOfTheSameSizeRepaintsWithoutEraseAndKeepsThePosition)
{
    ShowFirstFrame();
    host.view.SetScrollOffset(10, 30);
    BYTE* const compBuf = host.view.CompressedBuffer().Data();
    BYTE* const frameBuf = host.view.FrameBuffer().Data();
    host.Settle();

    const std::vector<uint8_t> payload = MakePayload(240, 320, 7);
    PushReply(*stream, payload);
    EXPECT_EQ(S_OK, host.view.FetchFrame());

    EXPECT_EQ(0, host.counts.erases);
    EXPECT_EQ(1, host.counts.paints);
    EXPECT_EQ(10, host.Offset().x);
    EXPECT_EQ(30, host.Offset().y);
    EXPECT_EQ(0, std::memcmp(host.view.Frame().Bits(), payload.data() + FRAME_INFO_SIZE, 153600));
    if (host.view.CompressedBuffer().Capacity() >= stream->input.size() - 12) {
        EXPECT_EQ(compBuf, host.view.CompressedBuffer().Data()) << "a buffer that is big enough is reused";
    }
    EXPECT_EQ(frameBuf, host.view.FrameBuffer().Data());
}

TEST_F(FrameFetch, NewSizeWhileScrolledResetsThePositionAndErases)
{
    ShowFirstFrame();
    host.view.SetScrollOffset(10, 30);
    host.Settle();

    PushFrame(*stream, 320, 240);
    EXPECT_EQ(S_OK, host.view.FetchFrame());
    EXPECT_EQ(0, host.Offset().x);
    EXPECT_EQ(0, host.Offset().y);
    EXPECT_EQ(320, host.view.m_sizeAll.cx);
    EXPECT_EQ(320, host.view.FrameWidth());
    EXPECT_EQ(240, host.view.FrameHeight());
    EXPECT_GE(host.counts.erases, 1);
}

TEST_F(FrameFetch, ReceiveBuffersOnlyGrowToExactlyTheAnnouncedSize)
{
    struct Step {
        uint32_t cbCompressed, cbPayload, expectComp, expectFrame;
        bool sameCompBlock, sameFrameBlock;
    } steps[] = {
        {8000, 200, 8000, 200, false, false},
        {5000, 100, 8000, 200, true, true},
        {9000, 300, 9000, 300, false, false},
        {0, 0, 9000, 300, true, true},
    };
    for (const Step& st : steps) {
        ScriptedStream& s = Connect();
        PushRawReply(s, CMD_SCREEN, st.cbCompressed, st.cbPayload, std::vector<uint8_t>(st.cbCompressed, 0x33));
        BYTE* const comp = host.view.CompressedBuffer().Data();
        BYTE* const frame = host.view.FrameBuffer().Data();
        EXPECT_EQ(S_OK, host.view.FetchFrame()) << st.cbCompressed;
        EXPECT_EQ(st.expectComp, host.view.CompressedBuffer().Capacity()) << st.cbCompressed;
        EXPECT_EQ(st.expectFrame, host.view.FrameBuffer().Capacity()) << st.cbPayload;
        ASSERT_NE(nullptr, host.view.CompressedBuffer().Data());
        EXPECT_EQ(st.expectComp, _msize(host.view.CompressedBuffer().Data())) << "no slack";
        EXPECT_EQ(st.expectFrame, _msize(host.view.FrameBuffer().Data())) << "no slack";
        if (st.sameCompBlock) {
            EXPECT_EQ(comp, host.view.CompressedBuffer().Data());
        }
        if (st.sameFrameBlock) {
            EXPECT_EQ(frame, host.view.FrameBuffer().Data());
        }
        EXPECT_EQ(nullptr, host.view.Frame().Bitmap()) << "undecodable bytes show nothing";
        EXPECT_TRUE(TimerArmed());
    }
}

// Every way a fetch can fail or drop its frame, after a first 240 x 320 frame was shown and
// scrolled: the result, whether polling goes on, how far the reply was read, and that the
// shown frame and scroll state stay.
TEST_F(FrameFetch, FailuresKeepTheLastFrame)
{
    const std::vector<uint8_t> good = MakePayload(240, 320, 3);
    const std::vector<uint8_t> goodZ = Compress(good);
    const uint32_t goodCb = static_cast<uint32_t>(goodZ.size());
    const uint32_t goodPayload = static_cast<uint32_t>(good.size());
    const HRESULT broken = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
    const ScriptedStream::Fault fail{broken, -1};

    struct Row {
        const char* name;
        std::function<void(ScriptedStream&)> reply;
        HRESULT expected;
        bool rearmed;
        size_t reads;
        bool connected = true;
        bool beyondBound = false; // refused before anything is allocated
    };
    const std::vector<Row> rows = {
        {"not connected", [](ScriptedStream&) {}, E_FAIL, true, 0, false},
        {"request write fails", [&](ScriptedStream& s) { s.writeFaults = {{0, fail}}; }, broken, true, 0},
        {"request written short",
         [&](ScriptedStream& s) { s.writeFaults = {{0, ScriptedStream::Fault{S_OK, 1}}}; }, E_FAIL, true, 0},
        {"tag read fails", [&](ScriptedStream& s) { s.readFaults = {{0, fail}}; }, broken, false, 1},
        {"compressed size read fails",
         [&](ScriptedStream& s) { s.PushWord(CMD_SCREEN); s.readFaults = {{1, fail}}; }, broken, false, 2},
        {"payload size read fails",
         [&](ScriptedStream& s) { s.PushWord(CMD_SCREEN); s.PushWord(goodCb); s.readFaults = {{2, fail}}; },
         broken, false, 3},
        {"wrong tag", [&](ScriptedStream& s) { PushRawReply(s, 999, goodCb, goodPayload, goodZ); }, E_FAIL, false, 1},
        {"stream ended before the reply", [](ScriptedStream&) {}, E_FAIL, false, 1},
        {"compressed size beyond the largest frame",
         [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, 0xFFFFFFFFu, goodPayload); }, E_OUTOFMEMORY, false, 3, true,
         true},
        {"payload size beyond the largest frame",
         [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, goodCb, 0xFFFFFFF0u, goodZ); }, E_OUTOFMEMORY, false, 3, true,
         true},
        {"no memory for a larger frame",
         [&](ScriptedStream& s) {
             host.view.FrameBuffer().SetAllocator(NoMemory());
             PushReply(s, MakePayload(480, 640));
         },
         E_OUTOFMEMORY, false, 3},
        {"nothing compressed", [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, 0, goodPayload); }, S_OK, true, 3},
        {"compressed read fails",
         [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, goodCb, goodPayload, goodZ); s.readFaults = {{3, fail}}; },
         broken, true, 4},
        {"compressed read short",
         [&](ScriptedStream& s) {
             PushRawReply(s, CMD_SCREEN, goodCb, goodPayload, goodZ);
             s.readFaults = {{3, ScriptedStream::Fault{S_OK, 10}}};
         },
         S_OK, true, 4},
        {"stream ends inside the compressed bytes",
         [&](ScriptedStream& s) {
             PushRawReply(s, CMD_SCREEN, goodCb, goodPayload,
                          std::vector<uint8_t>(goodZ.begin(), goodZ.begin() + goodCb / 2));
         },
         S_OK, true, 4},
        {"corrupt zlib data",
         [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, goodCb, goodPayload, Corrupted(goodZ)); }, S_OK, true, 4},
        {"truncated zlib stream",
         [&](ScriptedStream& s) {
             PushRawReply(s, CMD_SCREEN, goodCb / 2, goodPayload,
                          std::vector<uint8_t>(goodZ.begin(), goodZ.begin() + goodCb / 2));
         },
         S_OK, true, 4},
        {"not zlib at all",
         [&](ScriptedStream& s) { PushRawReply(s, CMD_SCREEN, 64, goodPayload, std::vector<uint8_t>(64, 0xEE)); },
         S_OK, true, 4},
        {"payload larger than the frame buffer",
         [&](ScriptedStream& s) { PushPayloadAs(s, MakePayload(480, 640), 100); }, S_OK, true, 4},
        {"payload shorter than its header's image",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             p.resize(FRAME_INFO_SIZE + 153600 / 2);
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"payload shorter than the info block",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             p.resize(500);
             PushPayloadAs(s, p, 500);
         },
         S_OK, true, 4},
        {"empty payload",
         [&](ScriptedStream& s) { PushPayloadAs(s, {}, 0); }, S_OK, true, 4},
        {"image size beyond the section",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             p.resize(FRAME_INFO_SIZE + 2 * 153600, 0);
             HeaderOf(p).biSizeImage = 2 * 153600;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"top-down frame without an image size",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biHeight = -320;
             HeaderOf(p).biSizeImage = 0;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"top-down frame with its image size",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biHeight = -320;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"a 12-byte core header whose size words make a 1 x 1 section",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p(FRAME_INFO_SIZE + 200000, 0x66);
             BITMAPINFOHEADER& h = HeaderOf(p);
             std::memset(&h, 0, sizeof(h));
             h.biSize = 12;
             h.biWidth = 0x00010001;
             h.biHeight = 0x00010001;
             h.biPlanes = 1;
             h.biBitCount = 1;
             h.biSizeImage = 200000;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"an 8-bit header with a huge header size",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biBitCount = 8;
             HeaderOf(p).biSizeImage = 0;
             HeaderOf(p).biSize = 0x7FFFFFF0;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"a depth that no section can have",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biBitCount = 7;
             HeaderOf(p).biSizeImage = 0;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"a compressed bitmap format",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biCompression = BI_RLE8;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
        {"frame larger than 32-bit sizes",
         [&](ScriptedStream& s) {
             std::vector<uint8_t> p = MakePayload(240, 320);
             HeaderOf(p).biWidth = 0x40000000;
             HeaderOf(p).biHeight = 0x40000000;
             HeaderOf(p).biSizeImage = 0;
             PushPayloadAs(s, p, static_cast<uint32_t>(p.size()));
         },
         S_OK, true, 4},
    };

    ShowFirstFrame();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.view.SetScrollOffset(10, 30);
        HBITMAP const shown = host.view.Frame().Bitmap();
        BYTE* const compBlock = host.view.CompressedBuffer().Data();
        BYTE* const frameBlock = host.view.FrameBuffer().Data();
        const DWORD frameCapacity = host.view.FrameBuffer().Capacity();
        ScriptedStream& s = Connect();
        row.reply(s);
        if (!row.connected)
            host.view.DetachStream();

        EXPECT_EQ(row.expected, host.view.FetchFrame());
        EXPECT_EQ(row.rearmed, TimerArmed());
        EXPECT_EQ(row.reads, s.readCalls);
        EXPECT_EQ(row.connected ? 1u : 0u, s.writeCalls);
        EXPECT_EQ(row.connected, host.view.IsConnected()) << "a failed fetch never disconnects";

        EXPECT_EQ(shown, host.view.Frame().Bitmap());
        EXPECT_EQ(240, host.view.Frame().Width());
        EXPECT_EQ(240, host.view.FrameWidth());
        EXPECT_EQ(320, host.view.FrameHeight());
        EXPECT_EQ(10, host.Offset().x);
        EXPECT_EQ(30, host.Offset().y);
        if (row.expected == E_OUTOFMEMORY) {
            const bool frameEmpty =
                host.view.FrameBuffer().Data() == nullptr && host.view.FrameBuffer().Capacity() == 0;
            if (row.beyondBound) {
                EXPECT_EQ(compBlock, host.view.CompressedBuffer().Data()) << "sizes beyond the bound allocate nothing";
                EXPECT_EQ(frameBlock, host.view.FrameBuffer().Data()) << "sizes beyond the bound allocate nothing";
                EXPECT_EQ(frameCapacity, host.view.FrameBuffer().Capacity());
            } else {
                EXPECT_TRUE(frameEmpty) << "the buffer that could not grow is left empty";
            }
            EXPECT_TRUE((host.view.CompressedBuffer().Data() == nullptr) ==
                        (host.view.CompressedBuffer().Capacity() == 0));
            host.view.FrameBuffer().SetAllocator(HeapAllocator());
        }
        // Put the frame buffer back to the size of the shown frame for the rows that need it.
        ScriptedStream& refill = Connect();
        PushRawReply(refill, CMD_SCREEN, 0, goodPayload);
        host.view.FetchFrame();
        TimerArmed();
    }

    // After all that, a good frame of the same size is shown in place, unscrolled position kept.
    ScriptedStream& s = Connect();
    PushReply(s, good);
    EXPECT_EQ(S_OK, host.view.FetchFrame());
    EXPECT_EQ(0, std::memcmp(host.view.Frame().Bits(), good.data() + FRAME_INFO_SIZE, 153600));
    EXPECT_EQ(30, host.Offset().y);
}

// Top-down frames are refused like any other bad frame, so the view never shows a picture
// whose height would make the input scaling drop every mouse event.
TEST_F(FrameFetch, TopDownFramesAreRefusedAndMouseInputKeepsFlowing)
{
    std::vector<uint8_t> topDown = MakePayload(240, 320);
    HeaderOf(topDown).biHeight = -320;
    PushReply(*stream, topDown);
    EXPECT_EQ(S_OK, host.view.FetchFrame());
    EXPECT_EQ(nullptr, host.view.Frame().Bitmap()) << "a fresh view shows nothing";
    EXPECT_EQ(0, host.view.FrameHeight());
    EXPECT_EQ(0, host.view.m_sizeAll.cy);
    EXPECT_TRUE(TimerArmed());

    ShowFirstFrame();
    PushReply(*stream, topDown);
    EXPECT_EQ(S_OK, host.view.FetchFrame());
    EXPECT_EQ(320, host.view.Frame().Height()) << "the shown frame stays";
    EXPECT_EQ(320, host.view.FrameHeight());
    TimerArmed();

    ScriptedStream& s = Connect();
    PushFrame(s, 240, 320);
    ::SendMessageW(host.view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
    ASSERT_GE(s.writes.size(), 3u) << "the press goes out while the frame is shown";
    EXPECT_EQ(static_cast<uint32_t>(CMD_INPUT), s.WrittenWord(0));
    ::SendMessageW(host.view.m_hWnd, WM_LBUTTONUP, MK_LBUTTON, MAKELPARAM(20, 40));
    TimerArmed();
}

TEST_F(FrameFetch, FreshViewDropsAFrameWhosePayloadSizeIsZero)
{
    PushPayloadAs(*stream, MakePayload(40, 30), 0);
    EXPECT_EQ(S_OK, host.view.FetchFrame());
    EXPECT_EQ(nullptr, host.view.Frame().Bitmap());
    EXPECT_EQ(0, host.view.FrameWidth());
    EXPECT_TRUE(TimerArmed());
}

TEST_F(FrameFetch, TimerTicksFetchUntilAReplyCannotBeRead)
{
    PushFrame(*stream, 40, 30, 1);
    PushFrame(*stream, 40, 30, 2);
    const DWORD start = ::GetTickCount();
    ASSERT_EQ(S_OK, host.view.FetchFrame());

    // Ticks come as WM_TIMER messages through the message queue. Each fetch runs inside one
    // dispatch, so once the third request is written its fetch has ended too.
    DWORD secondRequestAt = 0;
    while (stream->writeCalls < 3 && ::GetTickCount() - start < 30000) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        if (secondRequestAt == 0 && stream->writeCalls >= 2)
            secondRequestAt = ::GetTickCount();
    }
    // First tick: frame 2. Second tick: the stream has ended, the tag reads as 0 and polling stops.
    ASSERT_EQ(3u, stream->writeCalls) << "two ticks within 30 s";
    EXPECT_GE(secondRequestAt - start, 150u) << "the period runs from the end of the fetch";
    EXPECT_FALSE(TimerArmed());

    // A tick while disconnected does nothing; any timer id fetches while connected.
    host.view.DetachStream();
    ::SendMessageW(host.view.m_hWnd, WM_TIMER, CQuorvantView::IDT_POLL, 0);
    EXPECT_EQ(3u, stream->writeCalls);
    host.view.AttachStream(stream.get());
    PushFrame(*stream, 40, 30, 3);
    EXPECT_EQ(0, ::SendMessageW(host.view.m_hWnd, WM_TIMER, 77, 0));
    EXPECT_EQ(4u, stream->writeCalls);
    EXPECT_TRUE(TimerArmed());
}
// clang-format on
