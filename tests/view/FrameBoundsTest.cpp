// Replies that describe frames far larger than their bytes: the viewer refuses them before it
// allocates for them, keeps the shown frame, and its memory stays within a stated figure.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ViewHarness.h"

namespace {

// What the viewer may grow by under one attack: far below the section, buffer or bitmap any
// of these replies asked for (240 MB to 480 MB), far above what a refused reply costs.
const SIZE_T MEMORY_FIGURE = 16u << 20;

struct Memory {
    SIZE_T resident = 0;  // working set
    SIZE_T committed = 0; // committed address space, also pages never touched
};

Memory MemoryNow()
{
    Memory m;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)))
        m.resident = counters.WorkingSetSize;
    // Wine counts only touched pages as private bytes; a DIB section's memory is committed at
    // once but touched only where it is written, so the address space is walked instead.
    MEMORY_BASIC_INFORMATION region = {};
    for (const BYTE* at = nullptr; ::VirtualQuery(at, &region, sizeof(region)) == sizeof(region);) {
        if (region.State == MEM_COMMIT)
            m.committed += region.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return m;
}

SIZE_T Growth(SIZE_T before, SIZE_T after)
{
    return after > before ? after - before : 0;
}

// One zlib stream of payload followed by zeros up to total bytes, made in small steps so the
// test itself never holds the padded payload.
std::vector<uint8_t> ZlibPaddedWithZeros(const std::vector<uint8_t>& payload, uint64_t total)
{
    z_stream z = {};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    uint64_t fed = 0;
    for (;;) {
        const bool head = fed < payload.size();
        const uint8_t* src = head ? payload.data() : zeros.data();
        uint64_t n = head ? payload.size() : zeros.size();
        if (n > total - fed)
            n = total - fed;
        const bool last = fed + n == total;
        z.next_in = const_cast<Bytef*>(src);
        z.avail_in = static_cast<uInt>(n);
        int rc = Z_OK;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        fed += n;
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> Reply(const std::vector<uint8_t>& z, uint32_t cbPayload)
{
    std::vector<uint8_t> reply;
    AppendWord(reply, CMD_SCREEN);
    AppendWord(reply, static_cast<uint32_t>(z.size()));
    AppendWord(reply, cbPayload);
    reply.insert(reply.end(), z.begin(), z.end());
    return reply;
}

// A header of this size with a 4-byte image: a few dozen bytes of zlib.
std::vector<uint8_t> TinyReplyOfAHugeFrame(LONG width, LONG height)
{
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + 4, 0);
    const BITMAPINFOHEADER h = PlainHeader(width, height, 16, 4);
    std::memcpy(payload.data(), &h, sizeof(h));
    uLongf n = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, payload.data(), static_cast<uLong>(payload.size()));
    z.resize(n);
    return Reply(z, static_cast<uint32_t>(payload.size()));
}

SIZE ClipboardBitmapSize(HWND owner)
{
    SIZE size = {0, 0};
    if (!::OpenClipboard(owner))
        return size;
    BITMAP bm = {};
    HANDLE bitmap = ::GetClipboardData(CF_BITMAP);
    if (bitmap != nullptr && ::GetObjectW(bitmap, sizeof(bm), &bm) == sizeof(bm))
        size = SIZE{bm.bmWidth, bm.bmHeight};
    ::CloseClipboard();
    return size;
}

class FrameBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        hosted.Attach(stream);
        hosted.ShowFrame(stream, 240, 320);
        ASSERT_NE(nullptr, hosted.view.Frame().Bitmap());
        shown = hosted.view.Frame().Bitmap();
        TimerArmed();
    }

    bool TimerArmed() { return ::KillTimer(hosted.view.m_hWnd, CQuorvantView::IDT_POLL) != FALSE; }

    void ExpectShownFrameKept()
    {
        EXPECT_EQ(shown, hosted.view.Frame().Bitmap());
        EXPECT_EQ(240, hosted.view.FrameWidth());
        EXPECT_EQ(320, hosted.view.FrameHeight());
    }

    HostedView hosted;
    AnsweringStream stream;
    HBITMAP shown = nullptr;
};

} // namespace

// A valid 240 x 320 frame padded with zeros to a cbPayload of 450,000,000: 438 KB on the
// wire once made the viewer keep 450 MB of receive buffer for good.
TEST_F(FrameBounds, PaddedPayloadIsRefusedBeforeAnythingIsAllocated)
{
    const std::vector<uint8_t> payload = FramePayloadBytes(240, 320, PatternPixel);
    const uint32_t padded = 450000000;
    stream.replies.push_back(Reply(ZlibPaddedWithZeros(payload, padded), padded));
    const DWORD compCapacity = hosted.view.CompressedBuffer().Capacity();
    const DWORD frameCapacity = hosted.view.FrameBuffer().Capacity();
    const size_t readsBefore = stream.readCalls;

    const Memory before = MemoryNow();
    EXPECT_EQ(E_OUTOFMEMORY, hosted.view.FetchFrame()) << "no room is made for a frame beyond the largest";
    const Memory after = MemoryNow();

    EXPECT_FALSE(TimerArmed()) << "polling stops, as for a frame there is no room for";
    EXPECT_EQ(3u, stream.readCalls - readsBefore) << "only the reply header is read";
    EXPECT_EQ(compCapacity, hosted.view.CompressedBuffer().Capacity());
    EXPECT_EQ(frameCapacity, hosted.view.FrameBuffer().Capacity());
    ExpectShownFrameKept();
    EXPECT_LT(Growth(before.resident, after.resident), MEMORY_FIGURE);
    EXPECT_LT(Growth(before.committed, after.committed), MEMORY_FIGURE);
}

// About 30 bytes of zlib whose header describes 12000 x 12000 (a 288 MB section), or
// 40000 x 3000 (240 MB, and a 480 MB bitmap when copied to the clipboard).
TEST_F(FrameBounds, TinyPayloadOfAHugeFrameIsDroppedAndCopyKeepsTheShownFrame)
{
    const Memory before = MemoryNow();
    const LONG sizes[][2] = {{12000, 12000}, {40000, 3000}};
    for (const auto& size : sizes) {
        stream.replies.push_back(TinyReplyOfAHugeFrame(size[0], size[1]));
        EXPECT_EQ(S_OK, hosted.view.FetchFrame()) << size[0] << " x " << size[1];
        EXPECT_TRUE(TimerArmed()) << "the frame is dropped and polling goes on";
        ExpectShownFrameKept();
    }
    hosted.view.CopyToClipboard();
    const Memory after = MemoryNow();

    const SIZE copied = ClipboardBitmapSize(hosted.view.m_hWnd);
    EXPECT_EQ(240, copied.cx);
    EXPECT_EQ(320, copied.cy);
    EXPECT_LT(Growth(before.resident, after.resident), MEMORY_FIGURE);
    EXPECT_LT(Growth(before.committed, after.committed), MEMORY_FIGURE);
}
