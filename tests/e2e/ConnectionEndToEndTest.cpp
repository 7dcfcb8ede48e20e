// The viewer's view against the real RAPI stand-ins and the emulated handheld, which the
// test's launcher starts before and stops after: connect, see the handheld's screen, tap its
// button and type into it, and end the device's side by disconnecting.
#include "HandheldProbes.h" // Winsock's header must come before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "LinkHarness.h"
#include "WorkerThread.h"

namespace {

std::wstring DemoStatePath()
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(L"QV_E2E_DEMO_STATE", path, MAX_PATH * 2);
    return (n > 0 && n < MAX_PATH * 2) ? std::wstring(path, n) : std::wstring();
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The frame's pixels of one rectangle of the device screen, as the view holds them.
std::vector<uint16_t> FramePixels(const CQuorvantView& view, const RECT& r)
{
    std::vector<uint16_t> out;
    const CDIBSection& dib = view.Frame();
    if (dib.Bits() == nullptr || dib.Header().biBitCount != 16)
        return out;
    const int width = dib.Width(), height = dib.Height();
    const int stride = ((width * 16 + 31) / 32) * 4;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height); ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(dib.Bits() +
                                                                static_cast<size_t>(height - 1 - y) * stride);
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width); ++x)
            out.push_back(row[x]);
    }
    return out;
}

size_t DistinctColours(std::vector<uint16_t> pixels)
{
    std::sort(pixels.begin(), pixels.end());
    return static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

// The view reads a reply's parts with reads that wait until every announced byte has come: a
// device that sends fewer leaves the view inside that read for good, and no wait of this test
// ever looks again. A watching thread asks the view for a message answer every second and ends
// the program, saying so, once the view has answered none for a minute.
class StuckViewWatch {
public:
    static const DWORD kSilenceMs = 60000;

    explicit StuckViewWatch(HWND view) : m_view(view) { m_watch.Start(Watch, this); }
    ~StuckViewWatch() { m_watch.Stop(); }

private:
    static DWORD WINAPI Watch(void* context)
    {
        StuckViewWatch& self = *static_cast<StuckViewWatch*>(context);
        DWORD answeredAt = GetTickCount();
        while (!self.m_watch.WaitForStop(1000)) {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(self.m_view, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) != 0)
                answeredAt = GetTickCount(); // counted from the answer: the view was free then
            else if (GetTickCount() - answeredAt > kSilenceMs) {
                std::fprintf(stderr,
                             "the view has answered no message for %lu s: it is stuck inside a fetch, waiting for "
                             "bytes of a reply that the handheld does not send\n",
                             static_cast<unsigned long>((GetTickCount() - answeredAt) / 1000));
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }

    HWND m_view;
    CWorkerThread m_watch;
};

} // namespace

TEST(ConnectionEndToEnd, TheViewShowsAndWorksTheHandheldUntilDisconnect)
{
    const std::wstring statePath = DemoStatePath();
    ASSERT_FALSE(statePath.empty()) << "run through the launcher, which starts the handheld";
    const DemoSnapshot start = ReadDemoState(statePath);
    ASSERT_TRUE(start.read);

    HostedView hosted(start.screenWidth + 40, start.screenHeight + 40);
    CQuorvantView& view = hosted.view;
    view.SetPollInterval(200);
    ASSERT_NE(view.Rapi().Module(), nullptr) << "the stand-in RAPI.DLL lies beside this program";
    const rapiwire::StatusReply before = ServiceStatus();
    ASSERT_GE(before.hr, 0) << "the service answers";
    const StuckViewWatch stuck(view.m_hWnd);

    ASSERT_TRUE(view.Connect());
    ASSERT_TRUE(PumpUntil([&] { return view.FrameWidth() != 0; }, 30000)) << "a first frame arrives";
    EXPECT_EQ(view.FrameWidth(), start.screenWidth);
    EXPECT_EQ(view.FrameHeight(), start.screenHeight);
    EXPECT_GT(DistinctColours(FramePixels(view, {0, 0, start.screenWidth, start.screenHeight})), 4u)
        << "the frame is the demo's screen, not a blank one";
    EXPECT_EQ(ServiceStatus().activeInvocations, before.activeInvocations + 1);

    // A tap on the demo's button, at its centre in device pixels (the view is not scrolled).
    const std::vector<uint16_t> buttonBefore = FramePixels(view, start.button);
    const int bx = (start.button.left + start.button.right) / 2, by = (start.button.top + start.button.bottom) / 2;
    hosted.Send(WM_LBUTTONDOWN, MK_LBUTTON, bx, by);
    hosted.Send(WM_LBUTTONUP, 0, bx, by);
    EXPECT_TRUE(PumpUntil([&] { return ReadDemoState(statePath).taps == start.taps + 1; }, 30000))
        << "the handheld counted the tap";
    EXPECT_TRUE(PumpUntil([&] { return FramePixels(view, start.button) != buttonBefore; }, 30000))
        << "a later frame shows the button changed";

    // Typed keys go to the demo's text box.
    const std::vector<uint16_t> editBefore = FramePixels(view, start.edit);
    for (WPARAM key : {'Q', 'V', '7'}) {
        SendMessageW(view.m_hWnd, WM_KEYDOWN, key, 1);
        SendMessageW(view.m_hWnd, WM_KEYUP, key, 0xC0000001);
    }
    EXPECT_TRUE(
        PumpUntil([&] { return Lower(ReadDemoState(statePath).text).find("qv7") != std::string::npos; }, 30000))
        << "the handheld's text box has the typed keys; it has \"" << ReadDemoState(statePath).text << "\"";
    EXPECT_TRUE(PumpUntil([&] { return FramePixels(view, start.edit) != editBefore; }, 30000))
        << "a later frame shows the text";

    view.Disconnect();
    EXPECT_FALSE(view.IsConnected());
    const bool ended = PumpUntil(
        [&] {
            const rapiwire::StatusReply now = ServiceStatus();
            return now.hr >= 0 && now.activeInvocations == before.activeInvocations &&
                   now.finishedInvocations == before.finishedInvocations + 1;
        },
        30000);
    EXPECT_TRUE(ended) << "the device's side of the connection ended";
}
