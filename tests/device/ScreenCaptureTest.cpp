// CScreenServer::SendScreen driven directly, with the platform table faked where a call must
// fail or the screen must change size.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "FrameReplies.h"
#include "Protocol.h"
#include "ScreenServer.h"
#include "ScriptedStream.h"

namespace {

// Bytes of an uncompressed frame: the info block plus rows of 16-bit pixels padded to 4 bytes. A
// width of 241 gives 3856 bits, rounded up to 121 words or 484 bytes a row, so 241x320 needs 1064
// + 484 * 320 = 155944.
uint32_t PayloadSize(int width, int height)
{
    return FRAME_INFO_SIZE + ((width * 16 + 31) / 32) * 4 * height;
}

// One request on its own stream; the reply must be whole.
FrameReply Request(CScreenServer& server, ScriptedStream& stream, HRESULT* result = nullptr)
{
    stream.written.clear();
    stream.writes.clear();
    const HRESULT hr = server.SendScreen();
    if (result)
        *result = hr;
    std::string error;
    std::vector<FrameReply> replies = ParseReplies(stream.written, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? FrameReply() : replies.front();
}

} // namespace

TEST(ScreenCapture, WholeFrameAtTheScreenSize)
{
    FakePlatform os;
    os.width = 240;
    os.height = 320;
    ScriptedStream stream;
    {
        CScreenServer server(&stream, os.Table());
        HRESULT hr = E_UNEXPECTED;
        const FrameReply r = Request(server, stream, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(r.dwTag, 1000u);
        EXPECT_EQ(r.cbPayload, 154664u);
        EXPECT_GT(r.cbCompressed, 0u);
        EXPECT_EQ(server.FrameBuffer().Capacity(), 154664u);
        EXPECT_EQ(server.CompressedBuffer().Capacity(), 231996u);

        const std::vector<uint8_t> payload = r.payload;
        ASSERT_EQ(payload.size(), 154664u);
        const BITMAPINFOHEADER& h = PayloadHeader(payload);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 240);
        EXPECT_EQ(h.biHeight, 320);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 16);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(h.biSizeImage, 153600u);
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 40, payload.begin() + FRAME_INFO_SIZE),
                  std::vector<uint8_t>(FRAME_INFO_SIZE - 40, 0))
            << "colour table sent as zeros";
        // The screen DC is given back right after the copy, before the buffers and zlib.
        EXPECT_EQ(os.windowDCs, 1);
        EXPECT_EQ(os.releasedDCs, 1);
        EXPECT_EQ(os.screenDCsHeldLater, 0);
        EXPECT_EQ(os.memoryDCs, 1);
        EXPECT_EQ(os.deletedDCs, 1);
        EXPECT_EQ(os.deletedWithBitmapSelected, 0) << "capture bitmap still selected when its DC was deleted";
    }
    EXPECT_EQ(os.frees, os.allocated) << "both buffers freed with the server";
}

TEST(ScreenCapture, NoFrameCausesAnswerWithAnEmptyReplyAndKeepServing)
{
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> inject;
        HRESULT result;
        uint32_t cbPayload; // what the empty reply says
        size_t writes;      // Write calls of the reply
    };
    const Case cases[] = {
        {"no screen DC", [](FakePlatform& p) { p.failWindowDC = true; }, S_OK, 154664, 3},
        {"no memory DC", [](FakePlatform& p) { p.failMemoryDC = true; }, S_OK, 154664, 3},
        {"no capture bitmap", [](FakePlatform& p) { p.failBitmap = true; }, S_OK, 0, 3},
        {"copy from the screen fails", [](FakePlatform& p) { p.failBlit = true; }, S_OK, 154664, 3},
        {"frame buffer allocation fails", [](FakePlatform& p) { p.failAllocation = 0; }, E_OUTOFMEMORY, 154664, 3},
        {"compressed buffer allocation fails", [](FakePlatform& p) { p.failAllocation = 1; }, E_OUTOFMEMORY, 154664,
         3},
        // A compression failure is still a reply of its own: the header and an empty write.
        {"compression fails", [](FakePlatform& p) { p.failCompress = true; }, S_OK, 154664, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform os;
        os.width = 240;
        os.height = 320;
        ScriptedStream stream;
        {
            CScreenServer server(&stream, os.Table());
            c.inject(os);
            HRESULT hr = E_UNEXPECTED;
            const FrameReply r = Request(server, stream, &hr);
            EXPECT_EQ(hr, c.result);
            EXPECT_EQ(stream.written.size(), 12u);
            EXPECT_EQ(stream.writes.size(), c.writes);
            EXPECT_EQ(r.dwTag, 1000u);
            EXPECT_EQ(r.cbCompressed, 0u);
            EXPECT_EQ(r.cbPayload, c.cbPayload);
            EXPECT_EQ(os.windowDCs, os.releasedDCs);
            EXPECT_EQ(os.memoryDCs, os.deletedDCs);
            EXPECT_EQ(os.deletedWithBitmapSelected, 0);
            EXPECT_EQ(server.FrameBuffer().Data() == nullptr, server.FrameBuffer().Capacity() == 0);
            EXPECT_EQ(server.CompressedBuffer().Data() == nullptr, server.CompressedBuffer().Capacity() == 0);

            // Once the cause is gone the same connection answers with a whole frame, except
            // for a failed bitmap, which is tried again only at another screen size.
            os.failWindowDC = os.failMemoryDC = os.failBlit = os.failCompress = os.failBitmap = false;
            os.failAllocation = -1;
            const FrameReply next = Request(server, stream);
            if (c.cbPayload == 0) {
                EXPECT_EQ(next.cbCompressed, 0u);
                EXPECT_EQ(os.bitmapsCreated, 1);
                os.width = 320;
                os.height = 240;
                EXPECT_EQ(Request(server, stream).payload.size(), 154664u);
                EXPECT_EQ(os.bitmapsCreated, 2);
            } else {
                EXPECT_EQ(next.payload.size(), 154664u);
                EXPECT_EQ(server.FrameBuffer().Capacity(), 154664u);
                EXPECT_EQ(server.CompressedBuffer().Capacity(), 231996u);
            }
        }
        EXPECT_EQ(os.frees, os.allocated);
        EXPECT_EQ(os.windowDCs, os.releasedDCs);
        EXPECT_EQ(os.memoryDCs, os.deletedDCs);
    }
}

// Pins the order of the capture: the screen DC comes first, and without it the memory DC, the
// copy, the buffers and the compression are all left alone.
TEST(ScreenCapture, NoScreenDCMeansNothingElseIsTried)
{
    FakePlatform os;
    os.failWindowDC = true;
    ScriptedStream stream;
    CScreenServer server(&stream, os.Table());
    server.SendScreen();
    EXPECT_EQ(os.memoryDCs, 0);
    EXPECT_EQ(os.blits, 0);
    EXPECT_EQ(os.allocations, 0);
    EXPECT_EQ(os.compressCalls, 0);
}

// A whole reply is four writes, numbered from 0: three header words, then the payload as write 3.
// The loop keeps going after a failed write, whereas SendScreen called directly returns the
// payload write's error.
TEST(ScreenCapture, FailedPayloadWriteIsTheResultAndTheLoopGoesOn)
{
    FakePlatform os;
    ScriptedStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    ScriptedStream::Fault broken;
    broken.hr = E_ABORT;
    // Faults on writes 0 and 3 both fall in the first reply. The total of 8 writes shows that the
    // failed tag did not cut that reply short and that the second one, writes 4 to 7, was sent in
    // full.
    stream.writeFaults = {{0, broken}, {3, broken}}; // the tag of the first reply and its payload
    CScreenServer server(&stream, os.Table());
    EXPECT_EQ(server.CommandLoop(), S_OK);
    EXPECT_EQ(stream.writeCalls, 8u) << "the second request is answered too";
    EXPECT_EQ(stream.readCalls, 3u);

    ScriptedStream single;
    single.writeFaults = {{3, broken}};
    CScreenServer alone(&single, os.Table());
    EXPECT_EQ(alone.SendScreen(), E_ABORT);
}

TEST(ScreenCapture, TwoRequestsAtOneSizeMakeOneBitmapAndAllocateOnce)
{
    FakePlatform os;
    ScriptedStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    HBITMAP bitmap = nullptr;
    {
        CScreenServer server(&stream, os.Table());
        EXPECT_EQ(server.CommandLoop(), S_OK);
        bitmap = server.CaptureBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_NE(GetObjectType(bitmap), 0u);
    }
    std::string error;
    EXPECT_EQ(ParseReplies(stream.written, error).size(), 2u);
    EXPECT_EQ(error, "");
    EXPECT_EQ(os.bitmapsCreated, 1);
    EXPECT_EQ(os.allocations, 2);
    EXPECT_EQ(os.frees, 2);
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "capture bitmap deleted with the server";
}

TEST(ScreenCapture, SizeChangesRemakeTheBitmapAndGrowTheBuffersOnlyWhenNeeded)
{
    struct Step {
        int width, height;
        int bitmapsCreated, allocations;
        uint32_t frameCapacity;
    };
    // 240x320 -> 320x240 holds the same number of pixel bytes: new bitmap, same buffers.
    const Step steps[] = {
        {240, 320, 1, 2, 154664}, {320, 240, 2, 2, 154664}, {480, 640, 3, 4, 615464},
        {240, 320, 4, 4, 615464}, {241, 320, 5, 4, 615464},
    };
    FakePlatform os;
    ScriptedStream stream;
    CScreenServer server(&stream, os.Table());
    BYTE* frameBuf = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        os.width = s.width;
        os.height = s.height;
        const bool sameCapacity = server.FrameBuffer().Capacity() == s.frameCapacity;
        const FrameReply r = Request(server, stream);
        EXPECT_EQ(r.cbPayload, PayloadSize(s.width, s.height));
        const std::vector<uint8_t> payload = r.payload;
        ASSERT_EQ(payload.size(), r.cbPayload);
        EXPECT_EQ(PayloadHeader(payload).biWidth, s.width);
        EXPECT_EQ(PayloadHeader(payload).biHeight, s.height);
        EXPECT_EQ(PayloadHeader(payload).biSizeImage, r.cbPayload - FRAME_INFO_SIZE);
        EXPECT_EQ(os.bitmapsCreated, s.bitmapsCreated);
        EXPECT_EQ(os.allocations, s.allocations);
        EXPECT_EQ(server.FrameBuffer().Capacity(), s.frameCapacity);
        EXPECT_EQ(server.CompressedBuffer().Capacity(), s.frameCapacity + s.frameCapacity / 2);
        if (sameCapacity) {
            EXPECT_EQ(server.FrameBuffer().Data(), frameBuf) << "buffer kept";
        }
        frameBuf = server.FrameBuffer().Data();
        EXPECT_EQ(os.frees, os.allocations - 2) << "an outgrown buffer is freed";
    }
}

// The first read fails although a screen command is queued, so the loop must return the read's
// error without acting on it. This also shows that the bitmap and the buffers are made on demand,
// not by the constructor.
TEST(ScreenCapture, FirstReadFailingMakesNothing)
{
    FakePlatform os;
    ScriptedStream stream;
    ScriptedStream::Fault broken;
    broken.hr = E_ABORT;
    stream.readFaults = {{0, broken}};
    stream.PushWord(CMD_SCREEN);
    CScreenServer server(&stream, os.Table());
    EXPECT_EQ(server.CommandLoop(), E_ABORT);
    EXPECT_EQ(server.CaptureBitmap(), nullptr);
    EXPECT_EQ(server.FrameBuffer().Data(), nullptr);
    EXPECT_EQ(server.CompressedBuffer().Data(), nullptr);
    // One sum covers the three counters: none of them can have moved if it is 0.
    EXPECT_EQ(os.bitmapsCreated + os.allocations + os.windowDCs, 0);
    EXPECT_TRUE(stream.written.empty());
    EXPECT_EQ(stream.References(), 1) << "the server takes and drops no reference";
}

// Two connections at once, each with its own table: every call reaches the fake of its own
// connection, so one failing does not touch the other.
TEST(ScreenCapture, TwoServersWithTwoTablesKeepToTheirOwn)
{
    FakePlatform failing, working;
    failing.failBlit = true;
    working.width = failing.width = 240;
    working.height = failing.height = 320;
    ScriptedStream failingStream, workingStream;
    {
        CScreenServer a(&failingStream, failing.Table());
        CScreenServer b(&workingStream, working.Table());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(Request(a, failingStream).cbCompressed, 0u);
            EXPECT_EQ(Request(b, workingStream).payload.size(), 154664u);
        }
        EXPECT_EQ(failing.blits, 2);
        EXPECT_EQ(working.blits, 2);
        EXPECT_EQ(failing.allocations, 0) << "no buffer for a frame that could not be copied";
        EXPECT_EQ(working.allocations, 2);
        EXPECT_EQ(failing.compressCalls, 0);
        EXPECT_EQ(working.compressCalls, 2);
        EXPECT_EQ(failing.bitmapsCreated, 1);
        EXPECT_EQ(working.bitmapsCreated, 1);
    }
    EXPECT_EQ(working.frees, 2);
    EXPECT_EQ(failing.frees, 0);
    EXPECT_EQ(failing.windowDCs, failing.releasedDCs);
    EXPECT_EQ(working.windowDCs, working.releasedDCs);
}
