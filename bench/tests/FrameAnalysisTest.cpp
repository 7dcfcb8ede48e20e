#include <gtest/gtest.h>

#include <windows.h>

#include "FrameAnalysis.h"
#include "Protocol.h"

using namespace bench;

namespace {

// Milliseconds as performance-counter ticks, so expectations can be written in ms.
int64_t T(double ms)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(ms * static_cast<double>(f.QuadPart) / 1000.0);
}

Event E(EventKind kind, double beginMs, double endMs, uint32_t value = 0, uint32_t bytes = 0)
{
    return Event{kind, value, bytes, T(beginMs), T(endMs)};
}

} // namespace

TEST(DeviceLog, EncodedFrameAndEmptyReply)
{
    const std::vector<Event> log = {
        // Frame 1: request at 10, blit 11-12, compress 13-17, reply written by 18.
        E(EventKind::Read, 9, 10, CMD_SCREEN, 4),
        E(EventKind::ScreenBlit, 11, 12),
        E(EventKind::Compress, 13, 17),
        E(EventKind::Write, 17, 17.1, CMD_SCREEN, 4),
        E(EventKind::Write, 17.1, 17.2, 5000, 4),
        E(EventKind::Write, 17.2, 17.3, 154664, 4),
        E(EventKind::Write, 17.3, 18, 0x9C78, 5000),
        // An input command in between is no frame.
        E(EventKind::Read, 19, 20, CMD_INPUT, 4),
        E(EventKind::Read, 20, 20.5, 0, 28),
        // Frame 2: the capture failed, so the reply says no bytes follow.
        E(EventKind::Read, 21, 30, CMD_SCREEN, 4),
        E(EventKind::Write, 31, 31.1, CMD_SCREEN, 4),
        E(EventKind::Write, 31.1, 31.2, 0, 4),
        E(EventKind::Write, 31.2, 31.3, 154664, 4),
        E(EventKind::Write, 31.3, 31.4, 0, 0),
    };
    const std::vector<DeviceFrame> frames = AnalyseDeviceLog(log);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].encoded);
    EXPECT_NEAR(frames[0].captureMs, 3.0, 1e-3);
    EXPECT_NEAR(frames[0].blitMs, 1.0, 1e-3);
    EXPECT_NEAR(frames[0].compressMs, 4.0, 1e-3);
    EXPECT_NEAR(frames[0].computeMs, 7.0, 1e-3);
    EXPECT_NEAR(frames[0].replyMs, 1.0, 1e-3);
    EXPECT_EQ(frames[0].cbCompressed, 5000u);
    EXPECT_FALSE(frames[1].encoded);
}

TEST(ViewLog, FetchInputAndDroppedFramesAreTold)
{
    const std::vector<Event> log = {
        // A fetch from 0 to 10: request, header, payload by 6, uncompress 6-7, paint 8-9.5.
        E(EventKind::Write, 0.5, 0.6, CMD_SCREEN, 4),
        E(EventKind::Read, 0.6, 4, CMD_SCREEN, 4),
        E(EventKind::Read, 4, 4.1, 7000, 4),
        E(EventKind::Read, 4.1, 4.2, 154664, 4),
        E(EventKind::Read, 4.2, 6, 0x9C78, 7000),
        E(EventKind::Uncompress, 6, 7),
        E(EventKind::Paint, 8, 9.5),
        E(EventKind::Fetch, 0, 10),
        // A click from 20: the record goes out, then the frame it asks for.
        E(EventKind::Write, 21, 21.1, CMD_INPUT, 4),
        E(EventKind::Write, 21.1, 21.2, 0, 28),
        E(EventKind::Write, 21.2, 21.3, CMD_SCREEN, 4),
        E(EventKind::Read, 21.3, 25, CMD_SCREEN, 4),
        E(EventKind::Read, 25, 25.1, 6000, 4),
        E(EventKind::Read, 25.1, 25.2, 154664, 4),
        E(EventKind::Read, 25.2, 26, 0x9C78, 6000),
        E(EventKind::Uncompress, 26, 27),
        E(EventKind::Paint, 27.5, 29),
        E(EventKind::Input, 20, 29.2),
        // A fetch whose reply carried no frame: nothing painted.
        E(EventKind::Write, 30.1, 30.2, CMD_SCREEN, 4),
        E(EventKind::Read, 30.2, 31, CMD_SCREEN, 4),
        E(EventKind::Read, 31, 31.1, 0, 4),
        E(EventKind::Read, 31.1, 31.2, 154664, 4),
        E(EventKind::Fetch, 30, 32),
    };
    const std::vector<ViewFrame> frames = AnalyseViewLog(log);
    ASSERT_EQ(frames.size(), 3u);

    EXPECT_EQ(frames[0].cause, FrameCause::Fetch);
    EXPECT_TRUE(frames[0].painted);
    EXPECT_NEAR(frames[0].waitMs, 5.5, 1e-3);
    EXPECT_NEAR(frames[0].uncompressMs, 1.0, 1e-3);
    EXPECT_NEAR(frames[0].rebuildMs, 1.0, 1e-3);
    EXPECT_NEAR(frames[0].paintMs, 1.5, 1e-3);
    EXPECT_NEAR(frames[0].totalMs, 9.5, 1e-3); // from the call's start to the paint's end
    EXPECT_EQ(frames[0].cbCompressed, 7000u);

    EXPECT_EQ(frames[1].cause, FrameCause::Input);
    EXPECT_TRUE(frames[1].painted);
    EXPECT_NEAR(frames[1].totalMs, 9.0, 1e-3);
    EXPECT_EQ(frames[1].cbCompressed, 6000u);

    EXPECT_EQ(frames[2].cause, FrameCause::Fetch);
    EXPECT_FALSE(frames[2].painted);
}
