// The connection and the keyboard as the program's main window drives them: its accelerator
// filter in front of the view, and its destruction closing an open connection.
#include <gtest/gtest.h>

#include "AppModule.h"
#include "ClipboardReader.h"
#include "LinkHarness.h"
#include "MainFrame.h"
#include "MessageLoop.h"
#include "QuorvantMain.h"

namespace {

// A frame made as start-up makes it, registered with this thread's loop.
class FrameWithLoop {
public:
    FrameWithLoop()
    {
        g_appModule.AddMessageLoop(&loop);
        frame.CreateEx();
    }
    ~FrameWithLoop()
    {
        if (frame.IsWindow())
            frame.DestroyWindow();
        Pump();
        g_appModule.RemoveMessageLoop();
    }
    FrameWithLoop(const FrameWithLoop&) = delete;
    FrameWithLoop& operator=(const FrameWithLoop&) = delete;

    // Runs queued messages as the loop does: the frame's accelerators first.
    void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            if (!loop.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }

    CMessageLoop loop;
    CMainFrame frame;
};

void Key(WORD vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

// Inside start-up's loop, once the frame exists: connects through the menu command, then ends
// the loop with a WM_QUIT that is not the frame's own, leaving the frame standing.
struct StrayQuit {
    static inline FakeRapi* fake = nullptr;
    static inline ReleaseWatchingStream* stream = nullptr;
    static inline bool connected = false;
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD)
    {
        HWND hWnd = ::FindWindowW(nullptr, L"Quorvant");
        if (hWnd == nullptr)
            return;
        ::KillTimer(nullptr, id);
        fake->nextStream = stream;
        ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(ID_FILE_CONNECT, 0), 0);
        connected = fake->nextStream == nullptr && stream->writes.empty(); // taken by the view, still open
        ::PostQuitMessage(7);
    }
};

} // namespace

TEST(MainFrameLink, StartUpEndedByAStrayQuitStillClosesTheFrameAndTheConnection)
{
    FakeRapi fake;
    ReleaseWatchingStream stream;
    stream.fake = &fake;
    StrayQuit::fake = &fake;
    StrayQuit::stream = &stream;
    StrayQuit::connected = false;

    ::SetTimer(nullptr, 0, 20, StrayQuit::Fire);
    const int result = RunMainFrame(SW_HIDE, &fake);

    EXPECT_EQ(result, 7) << "the stray quit's code";
    EXPECT_TRUE(StrayQuit::connected);
    EXPECT_EQ(::FindWindowW(nullptr, L"Quorvant"), nullptr) << "no frame window is left without its object";
    EXPECT_TRUE(stream.closeWasLastWriteAtRelease) << "CMD_CLOSE went out, then the stream was released";
    EXPECT_EQ(stream.References(), 0);
    EXPECT_EQ(fake.uninitCalls, 1) << "RAPI was stopped";
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit is left for later loops";
}

TEST(MainFrameLink, ClosingTheWindowWhileConnectedClosesTheConnectionFirst)
{
    FakeRapi fake; // outlives the frame, whose destruction disconnects through it
    FrameWithLoop app;
    ASSERT_NE(app.frame.m_hWnd, nullptr);
    ASSERT_TRUE(app.frame.View().UseRapi(fake));
    ReleaseWatchingStream stream;
    stream.fake = &fake;
    fake.nextStream = &stream;
    app.frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CONNECT, 0), 0);
    ASSERT_TRUE(app.frame.View().IsConnected());

    app.frame.SendMessage(WM_CLOSE);
    EXPECT_FALSE(app.frame.IsWindow());
    EXPECT_TRUE(stream.closeWasLastWriteAtRelease) << "CMD_CLOSE went out before the release";
    EXPECT_EQ(stream.uninitCallsAtRelease, 0);
    EXPECT_EQ(stream.References(), 0);
    EXPECT_EQ(fake.uninitCalls, 1);
    EXPECT_FALSE(app.frame.View().IsConnected());
}

// Real keystrokes through the system's input queue: Ctrl+C's key-down becomes the copy
// command in the accelerator filter and never reaches the view; the rest is forwarded.
TEST(MainFrameLink, CtrlCCopiesAndOnlyTheOtherKeyEventsReachTheDevice)
{
    FrameWithLoop app;
    ASSERT_NE(app.frame.m_hWnd, nullptr);
    AnsweringStream stream;
    CQuorvantView& view = app.frame.View();
    view.SetPollInterval(60000);
    view.AttachStream(&stream);
    stream.replies.push_back(FrameReply(240, 320));
    view.FetchFrame();
    stream.writes.clear();

    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    app.frame.ShowWindow(SW_SHOW);
    SetForegroundWindow(app.frame.m_hWnd);
    view.SetFocus();
    app.Pump();
    ASSERT_EQ(GetFocus(), view.m_hWnd);

    Key(VK_CONTROL, false);
    Key('C', false);
    Key('C', true);
    Key(VK_CONTROL, true);
    const DWORD start = GetTickCount();
    while (CountOf(SentCommands(stream), SentCommand::Input) < 3 && GetTickCount() - start < 30000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        app.Pump();
    }
    app.Pump();

    std::vector<std::vector<uint8_t>> records;
    for (const SentCommand& c : SentCommands(stream))
        if (c.kind == SentCommand::Input)
            records.push_back(c.record);
    EXPECT_EQ(records, (std::vector<std::vector<uint8_t>>{KeyBytes(VK_CONTROL, 0), KeyBytes('C', 2),
                                                          KeyBytes(VK_CONTROL, 2)}));
    EXPECT_EQ(CountOf(SentCommands(stream), SentCommand::Screen), 3u);

    const ClipboardPicture picture = ReadClipboardElsewhere();
    EXPECT_EQ(picture.exitCode, 0) << "the copy command ran";
    EXPECT_EQ(picture.width, 240);
    EXPECT_EQ(picture.height, 320);

    view.DetachStream();
}
