#include <gtest/gtest.h>

#include <string>

#include "ClipboardReader.h"
#include "LinkHarness.h"
#include "LinkWaitBound.h"
#include "MessageBoxWatcher.h"

namespace {

// A view that connects through a fake remote API of its own. The fake is made first, so it
// outlives the view's last Disconnect.
struct ViewOverFakeRapi {
    explicit ViewOverFakeRapi(int clientWidth = 240, int clientHeight = 320) : hosted(clientWidth, clientHeight)
    {
        hosted.view.UseRapi(fake);
    }

    FakeRapi fake;
    HostedView hosted;
};

void ExpectErrorBox(const SeenMessageBox& box, const wchar_t* text, HWND view, const std::string& what)
{
    EXPECT_EQ(box.caption, L"Error") << what;
    EXPECT_EQ(box.text, text) << what;
    EXPECT_EQ(box.owner, GetAncestor(view, GA_ROOT)) << what << ": owned by the view's window";
    EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK}) << what << ": an OK button alone";
    EXPECT_FALSE(box.hasIcon) << what;
}

uint16_t ShiftedPattern(int x, int y)
{
    return PatternPixel(x + 7, y + 3);
}

} // namespace

TEST(Connection, ConnectStartsRapiInvokesTheDeviceLibraryAndPolls)
{
    ViewOverFakeRapi over;
    HostedView& hosted = over.hosted;
    FakeRapi& fake = over.fake;
    AnsweringStream stream;
    stream.replies.push_back(FrameReply(240, 320));
    fake.nextStream = &stream;
    hosted.view.SetPollInterval(200);
    hosted.view.SetLButtonDown(true);
    MessageBoxWatcher boxes;

    const DWORD start = GetTickCount();
    ASSERT_TRUE(hosted.view.Connect());
    EXPECT_TRUE(hosted.view.IsConnected());
    EXPECT_FALSE(hosted.view.IsLButtonDown());
    EXPECT_EQ(hosted.view.Stream(), &stream);
    EXPECT_EQ(fake.initCalls, 1);
    EXPECT_EQ(fake.initCbSize, 12u);
    EXPECT_EQ(fake.initEventIn, nullptr);
    EXPECT_EQ(fake.initResultIn, 0);
    EXPECT_EQ(fake.invokeCalls, 1);
    EXPECT_STREQ(fake.invokeDll, L"Pellisard.dll");
    EXPECT_STREQ(fake.invokeFunction, L"Orvenlink");
    EXPECT_EQ(fake.invokeCbInput, 0u);
    EXPECT_EQ(fake.invokeInput, nullptr);
    EXPECT_TRUE(fake.invokeOutputAddresses);
    EXPECT_TRUE(fake.invokeStreamAddress);
    EXPECT_EQ(fake.invokeReserved, 0u);
    EXPECT_EQ(fake.uninitCalls, 0);
    EXPECT_TRUE(stream.writes.empty()) << "nothing crosses before the first poll";

    // The first frame comes with the first tick of the poll timer, one period later.
    // The origin is before Connect, which arms the timer: a frame fetched sooner than a period
    // after it was fetched without waiting for the tick.
    ASSERT_TRUE(PumpUntil([&] { return hosted.view.FrameWidth() == 240; }, 30000)) << "the first frame";
    const DWORD firstFrameAfter = GetTickCount() - start;
    EXPECT_GE(firstFrameAfter, 150u) << "the first frame before the first tick";
    EXPECT_EQ(SentCommands(stream).front().kind, SentCommand::Screen);

    // A second Connect changes nothing, and polling goes on.
    EXPECT_FALSE(hosted.view.Connect());
    EXPECT_EQ(fake.initCalls, 1);
    EXPECT_EQ(hosted.view.Stream(), &stream);
    const size_t polls = CountOf(SentCommands(stream), SentCommand::Screen);
    EXPECT_TRUE(PumpUntil([&] { return CountOf(SentCommands(stream), SentCommand::Screen) >= polls + 2; }, 30000))
        << "two more polls after the second Connect";
    EXPECT_TRUE(boxes.seen.empty());

    hosted.view.Disconnect();
    EXPECT_FALSE(hosted.view.IsConnected());
}

TEST(Connection, DisconnectWritesCloseThenReleasesThenStopsRapi)
{
    ViewOverFakeRapi over;
    HostedView& hosted = over.hosted;
    FakeRapi& fake = over.fake;
    ReleaseWatchingStream stream;
    stream.fake = &fake;
    fake.nextStream = &stream;
    ASSERT_TRUE(hosted.view.Connect());

    hosted.view.Disconnect();
    EXPECT_EQ(stream.writes, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0}})) << "one 4-byte CMD_CLOSE";
    EXPECT_TRUE(stream.closeWasLastWriteAtRelease);
    EXPECT_EQ(stream.uninitCallsAtRelease, 0) << "released before RAPI is stopped";
    EXPECT_EQ(stream.References(), 0) << "the view's one reference is gone";
    EXPECT_EQ(fake.uninitCalls, 1);
    EXPECT_FALSE(hosted.view.IsConnected());
    EXPECT_EQ(hosted.view.Stream(), nullptr);

    // Disconnected: a second Disconnect and the poll ticks do nothing.
    hosted.view.Disconnect();
    hosted.view.SendMessage(WM_TIMER, CQuorvantView::IDT_POLL, 0);
    EXPECT_EQ(stream.writes.size(), 1u);
    EXPECT_EQ(stream.References(), 0);
    EXPECT_EQ(fake.uninitCalls, 1);
}

TEST(Connection, DisconnectWhileDisconnectedDoesNothing)
{
    ViewOverFakeRapi over;
    HostedView& hosted = over.hosted;
    FakeRapi& fake = over.fake;
    hosted.view.Disconnect();
    EXPECT_EQ(fake.uninitCalls, 0);
    EXPECT_FALSE(hosted.view.IsConnected());
}

TEST(Connection, DisconnectAlsoEndsWhenTheCloseWordCannotBeWritten)
{
    ViewOverFakeRapi over;
    HostedView& hosted = over.hosted;
    FakeRapi& fake = over.fake;
    ReleaseWatchingStream stream;
    stream.fake = &fake;
    stream.writeFaults.push_back({0, {E_FAIL, -1}});
    fake.nextStream = &stream;
    ASSERT_TRUE(hosted.view.Connect());
    hosted.view.Disconnect();
    EXPECT_EQ(stream.References(), 0);
    EXPECT_EQ(fake.uninitCalls, 1);
    EXPECT_FALSE(hosted.view.IsConnected());
}

// The one entry by which a stream reaches the view or leaves it without a close: the stream
// and the connected state change together, and no reference is taken or dropped.
TEST(Connection, AttachAndDetachMoveTheStreamWithoutTouchingIt)
{
    HostedView hosted;
    ScriptedStream first, second;
    EXPECT_FALSE(hosted.view.AttachStream(nullptr));
    EXPECT_FALSE(hosted.view.IsConnected());
    EXPECT_EQ(hosted.view.DetachStream(), nullptr) << "nothing attached";

    ASSERT_TRUE(hosted.view.AttachStream(&first));
    EXPECT_TRUE(hosted.view.IsConnected());
    EXPECT_FALSE(hosted.view.AttachStream(&second)) << "a connected view keeps its stream";
    EXPECT_EQ(hosted.view.Stream(), &first);
    EXPECT_FALSE(hosted.view.Connect()) << "an attached stream is a connection";

    EXPECT_EQ(hosted.view.DetachStream(), &first);
    EXPECT_FALSE(hosted.view.IsConnected());
    EXPECT_EQ(hosted.view.Stream(), nullptr);
    EXPECT_EQ(first.References(), 1) << "the reference comes back with the stream";
    EXPECT_EQ(second.References(), 1);
    EXPECT_EQ(first.writeCalls + first.readCalls + second.writeCalls + second.readCalls, 0u);
}

TEST(Connection, FailedConnectsStayDisconnected)
{
    struct Case {
        const char* name;
        HRESULT initResult;
        bool signalLink;
        HRESULT invokeResult;
        const wchar_t* message; // null: none shown
        int invokeCallsPerConnect;
        DWORD minimumWaitMs;
        bool givesStream = true;
    } cases[] = {
        {"RAPI cannot start", E_FAIL, true, S_OK, L"Failed to initialize RAPI.", 0, 0},
        {"no link within 5 s", S_OK, false, S_OK, nullptr, 0, 4900},
        {"invocation refused", S_OK, true, E_FAIL, L"RAPI invoke failed.", 1, 0},
        {"invocation succeeds without a stream", S_OK, true, S_OK, L"RAPI invoke failed.", 1, 0, false},
    };
    for (const Case& c : cases) {
        ViewOverFakeRapi over;
        HostedView& hosted = over.hosted;
        FakeRapi& fake = over.fake;
        fake.initResult = c.initResult;
        fake.signalLink = c.signalLink;
        fake.invokeResult = c.invokeResult;
        AnsweringStream unused;
        fake.nextStream = c.givesStream ? &unused : nullptr;
        MessageBoxWatcher boxes;
        ASSERT_TRUE(boxes.Installed());

        // Each attempt starts RAPI again: nothing of a failed one is kept.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string what = std::string(c.name) + ", attempt " + std::to_string(attempt);
            LinkWaitBound bound(fake);
            const DWORD start = GetTickCount();
            const bool connected = hosted.view.Connect();
            const DWORD elapsed = GetTickCount() - start;
            if (const DWORD raisedAfter = bound.RaisedAfterMs()) {
                // The raised link let the connect through, to a stream that goes before the view.
                hosted.view.Disconnect();
                FAIL() << what << ": Connect was still waiting for the link " << raisedAfter
                       << " ms after RAPI handed out its event; the wait is " << LINK_WAIT_MS << " ms";
            }
            EXPECT_FALSE(connected) << what;
            EXPECT_GE(elapsed, c.minimumWaitMs) << what;
            // Below a second link wait, with room for a loaded machine: a failure that waits
            // for the link when it need not, or waits twice, still shows.
            EXPECT_LT(elapsed, c.minimumWaitMs + 4000) << what;
            EXPECT_EQ(fake.initCalls, attempt) << what;
            EXPECT_EQ(fake.invokeCalls, attempt * c.invokeCallsPerConnect) << what;
            EXPECT_EQ(fake.uninitCalls, 0) << what;
            EXPECT_FALSE(hosted.view.IsConnected()) << what;
            EXPECT_EQ(hosted.view.Stream(), nullptr) << what;
            ASSERT_EQ(boxes.seen.size(), c.message ? static_cast<size_t>(attempt) : 0u) << what;
            if (c.message)
                ExpectErrorBox(boxes.seen.back(), c.message, hosted.view.m_hWnd, what);
        }
        PumpFor(300);
        EXPECT_TRUE(unused.writes.empty()) << c.name << ": no poll without a connection";
    }
}

// Reconnecting makes a new start and a new stream; the last frame stays on view (and on the
// clipboard when copied), and a frame of the same size keeps the scroll position.
TEST(Connection, ReconnectKeepsTheLastFrameAndTheScrollPosition)
{
    ViewOverFakeRapi over(200, 200);
    HostedView& hosted = over.hosted;
    FakeRapi& fake = over.fake;
    AnsweringStream first;
    first.replies.push_back(FrameReply(240, 320));
    fake.nextStream = &first;
    ASSERT_TRUE(hosted.view.Connect());
    hosted.view.FetchFrame();
    ASSERT_EQ(hosted.view.FrameWidth(), 240);
    hosted.view.SetScrollOffset(10, 50);
    hosted.view.Disconnect();
    ASSERT_EQ(first.References(), 0);

    EXPECT_NE(hosted.view.Frame().Bitmap(), nullptr);
    EXPECT_EQ(hosted.view.FrameWidth(), 240);
    EXPECT_EQ(hosted.view.FrameHeight(), 320);
    hosted.view.CopyToClipboard();
    const ClipboardPicture picture = ReadClipboardElsewhere();
    ASSERT_EQ(picture.exitCode, 0);
    ASSERT_EQ(picture.width, 240);
    ASSERT_EQ(picture.height, 320);
    EXPECT_TRUE(SameColour(picture.At(0, 0), Rgb555To888(PatternPixel(0, 0))));
    EXPECT_TRUE(SameColour(picture.At(239, 319), Rgb555To888(PatternPixel(239, 319))));
    EXPECT_TRUE(SameColour(picture.At(100, 200), Rgb555To888(PatternPixel(100, 200))));

    AnsweringStream second;
    second.replies.push_back(FrameReply(240, 320, ShiftedPattern));
    fake.nextStream = &second;
    ASSERT_TRUE(hosted.view.Connect());
    EXPECT_EQ(fake.initCalls, 2);
    EXPECT_EQ(fake.invokeCalls, 2);
    EXPECT_EQ(hosted.view.Stream(), &second);
    hosted.view.FetchFrame();
    POINT offset = {};
    hosted.view.GetScrollOffset(offset);
    EXPECT_EQ(offset.x, 10);
    EXPECT_EQ(offset.y, 50);
    EXPECT_TRUE(first.writes.size() == 2 && SentCommands(first).back().kind == SentCommand::Close)
        << "the old stream is not used again";
    hosted.view.Disconnect();
}

TEST(NoRapi, EveryConnectSaysRapiCannotStart)
{
    HostedView hosted;
    ASSERT_EQ(hosted.view.Rapi().Module(), nullptr) << "this copy runs where no RAPI.DLL is found";
    MessageBoxWatcher boxes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(hosted.view.Connect());
        EXPECT_FALSE(hosted.view.IsConnected());
        ASSERT_EQ(boxes.seen.size(), static_cast<size_t>(attempt));
        ExpectErrorBox(boxes.seen.back(), L"Failed to initialize RAPI.", hosted.view.m_hWnd,
                       "attempt " + std::to_string(attempt));
    }
    hosted.view.Disconnect();
    EXPECT_FALSE(hosted.view.IsConnected());
}
