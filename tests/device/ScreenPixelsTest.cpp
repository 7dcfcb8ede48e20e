// A frame read back through the export shows the emulated handheld's screen pixel for pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include "FrameCapture.h"
#include "GdiCount.h"
#include "PellisardExport.h"
#include "ScreenPattern.h"

TEST(ScreenPixels, FrameMatchesTheScreen)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    PatternWindow pattern;
    ASSERT_TRUE(pattern.Shown());

    const CapturedFrame frame = CapturePattern(dll, pattern);
    EXPECT_EQ(frame.difference, "");
    EXPECT_EQ(frame.reply.cbPayload, frame.payload.size());
    ASSERT_GE(frame.payload.size(), FRAME_INFO_SIZE);
    EXPECT_EQ(PayloadHeader(frame.payload).biWidth, pattern.Width());
    EXPECT_EQ(PayloadHeader(frame.payload).biHeight, pattern.Height());
}

TEST(ScreenPixels, GdiObjectsAndHandlesStayFlatOver1000Requests)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    auto serve = [&](int requests) {
        ScriptedStream stream;
        for (int i = 0; i < requests; ++i)
            stream.PushWord(CMD_SCREEN);
        stream.PushWord(CMD_CLOSE);
        // Keep memory small: only the count of replies matters here.
        size_t replies = 0;
        std::string error;
        stream.onRead = [&](size_t) {
            replies += ParseReplies(stream.written, error).size();
            stream.written.clear();
            stream.writes.clear();
        };
        dll.Serve(stream);
        EXPECT_EQ(error, "");
        return replies;
    };
    serve(5); // first use of the screen DC and zlib

    const int gdiBefore = LiveGdiObjects();
    const int handlesBefore = OpenHandles();
    EXPECT_EQ(serve(1000), 1000u);
    for (int connection = 0; connection < 20; ++connection)
        serve(3);
    EXPECT_EQ(LiveGdiObjects(), gdiBefore);
    EXPECT_EQ(OpenHandles(), handlesBefore);
}
