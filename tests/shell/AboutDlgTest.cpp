// The About box: opened by the frame's command, centred over its owner and kept inside the
// work area, focus on OK, and the four ways to close it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "AboutDlg.h"
#include "ShellTestSupport.h"
#include "WindowCentring.h"

namespace {

// Runs once the About box is up, from inside its modal loop (a thread timer fires there).
struct WhileOpen {
    static inline std::function<void(HWND)> action;
    static inline bool ran = false;

    static BOOL CALLBACK MatchDialog(HWND hWnd, LPARAM p)
    {
        wchar_t cls[16] = {};
        ::GetClassNameW(hWnd, cls, 16);
        if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(hWnd)) {
            *reinterpret_cast<HWND*>(p) = hWnd;
            return FALSE;
        }
        return TRUE;
    }
    static HWND FindDialog()
    {
        HWND found = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        HWND hDlg = FindDialog();
        if (hDlg == nullptr)
            return;
        ::KillTimer(nullptr, id);
        ran = true;
        action(hDlg);
    }
    // Arms the action for the next About box of this thread.
    static void Arm(std::function<void(HWND)> a)
    {
        action = std::move(a);
        ran = false;
        ::SetTimer(nullptr, 0, 30, Tick);
    }
};

RECT WorkArea()
{
    RECT r = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

RECT WindowRect(HWND hWnd)
{
    RECT r = {};
    ::GetWindowRect(hWnd, &r);
    return r;
}

} // namespace

TEST(WindowCentring, CentresAndPullsBackIntoTheWorkArea)
{
    const RECT work = {0, 0, 1280, 1000};
    struct Row {
        RECT window, centre;
        POINT expected;
    } rows[] = {
        {{0, 0, 300, 200}, {100, 100, 901, 701}, {350, 300}},    // (100+901)/2 = 500, minus 150
        {{0, 0, 301, 201}, {0, 0, 1280, 1000}, {490, 400}},      // odd size: 301/2 = 150
        {{0, 0, 300, 200}, {-901, -701, 99, 99}, {0, 0}},        // off to the top-left
        {{0, 0, 300, 200}, {1200, 950, 2400, 1800}, {980, 800}}, // off to the bottom-right
        {{0, 0, 300, 200}, {-3, -3, 0, 0}, {0, 0}},              // (-3+0)/2 truncates to -1
        {{0, 0, 1400, 1100}, {0, 0, 1280, 1000}, {0, 0}},        // larger than the work area
    };
    for (const Row& r : rows) {
        const POINT p = CentredPosition(r.window, r.centre, work);
        EXPECT_EQ(p.x, r.expected.x) << r.centre.left << "," << r.centre.top;
        EXPECT_EQ(p.y, r.expected.y) << r.centre.left << "," << r.centre.top;
    }
    // Truncation toward zero with a negative sum and a work area that starts left of zero.
    const RECT wide = {-2000, -2000, 2000, 2000};
    const POINT p = CentredPosition({0, 0, 10, 10}, {-7, -7, 0, 0}, wide);
    EXPECT_EQ(p.x, -3 - 5);
    EXPECT_EQ(p.y, -3 - 5);
}

class AboutBox : public ::testing::Test {
protected:
    FrameHarness h;
    void SetUp() override
    {
        ASSERT_TRUE(::IsWindow(h.frame));
        ::SetForegroundWindow(h.frame);
        ::SetActiveWindow(h.frame);
        h.Pump();
    }
};

TEST_F(AboutBox, OpensOverTheFrameWithFocusOnOkAndTheFrameDisabled)
{
    ::SetWindowPos(h.frame, nullptr, 100, 80, 700, 500, SWP_NOZORDER);
    RECT dlg = {};
    HWND owner = nullptr, focus = nullptr, ok = nullptr, icon = nullptr;
    BOOL frameEnabled = TRUE;
    std::wstring caption, text;
    WhileOpen::Arm([&](HWND hDlg) {
        dlg = WindowRect(hDlg);
        owner = ::GetParent(hDlg);
        focus = ::GetFocus();
        ok = ::GetDlgItem(hDlg, IDOK);
        frameEnabled = ::IsWindowEnabled(h.frame);
        caption = WindowText(hDlg);
        text = WindowText(::GetDlgItem(hDlg, IDOK));
        icon = ::GetWindow(::GetWindow(ok, GW_HWNDNEXT), GW_HWNDNEXT);
        HICON hIcon = reinterpret_cast<HICON>(::SendMessageW(icon, STM_GETICON, 0, 0));
        RECT ri = WindowRect(icon);
        EXPECT_NE(hIcon, nullptr);
        EXPECT_GT(ri.right - ri.left, 0);
        EXPECT_GT(ri.bottom - ri.top, 0);
        ::PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    });
    ::SendMessageW(h.frame, WM_COMMAND, ID_APP_ABOUT, 0);
    ASSERT_TRUE(WhileOpen::ran);

    EXPECT_EQ(owner, h.frame.m_hWnd);
    EXPECT_EQ(focus, ok);
    EXPECT_FALSE(frameEnabled) << "modal: the owner is disabled while it runs";
    EXPECT_EQ(caption, L"About");
    EXPECT_EQ(text, L"OK");
    const RECT frame = WindowRect(h.frame);
    const int cx = dlg.right - dlg.left, cy = dlg.bottom - dlg.top;
    EXPECT_EQ(dlg.left, (frame.left + frame.right) / 2 - cx / 2);
    EXPECT_EQ(dlg.top, (frame.top + frame.bottom) / 2 - cy / 2);

    // Back to the frame as it was.
    EXPECT_TRUE(::IsWindowEnabled(h.frame));
    EXPECT_TRUE(::IsWindowVisible(h.frame));
    EXPECT_TRUE(::IsWindow(h.frame.m_hWndClient));
}

TEST_F(AboutBox, IsPulledBackIntoTheWorkAreaWhenTheFrameIsOffScreen)
{
    const RECT work = WorkArea();
    struct Row {
        int x, y;
        const char* name;
    } rows[] = {
        {work.left - 650, work.top - 450, "off to the top-left"},
        {work.right - 100, work.bottom - 80, "off to the bottom-right"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ::SetWindowPos(h.frame, nullptr, r.x, r.y, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT dlg = {};
        WhileOpen::Arm([&](HWND hDlg) {
            dlg = WindowRect(hDlg);
            ::PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
        });
        ::SendMessageW(h.frame, WM_COMMAND, ID_APP_ABOUT, 0);
        ASSERT_TRUE(WhileOpen::ran);
        EXPECT_GE(dlg.left, work.left);
        EXPECT_GE(dlg.top, work.top);
        EXPECT_LE(dlg.right, work.right);
        EXPECT_LE(dlg.bottom, work.bottom);
        // Touching the edge it was pulled back to.
        EXPECT_TRUE(dlg.left == work.left || dlg.right == work.right);
        EXPECT_TRUE(dlg.top == work.top || dlg.bottom == work.bottom);
    }
}

TEST_F(AboutBox, CentresOnTheWorkAreaWhenTheOwnerIsHidden)
{
    h.frame.ShowWindow(SW_HIDE);
    RECT dlg = {};
    WhileOpen::Arm([&](HWND hDlg) {
        dlg = WindowRect(hDlg);
        ::PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    });
    CAboutDlg about;
    about.DoModal(h.frame);
    ASSERT_TRUE(WhileOpen::ran);
    const RECT work = WorkArea();
    const int cx = dlg.right - dlg.left, cy = dlg.bottom - dlg.top;
    EXPECT_EQ(dlg.left, (work.left + work.right) / 2 - cx / 2);
    EXPECT_EQ(dlg.top, (work.top + work.bottom) / 2 - cy / 2);
}

TEST_F(AboutBox, OkEnterEscapeAndTheCloseBoxAllCloseIt)
{
    struct Way {
        const char* name;
        std::function<void(HWND)> close;
        INT_PTR result;
    } ways[] = {
        {"OK button", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK},
        {"Enter", [](HWND) { ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_RETURN, 1); }, IDOK},
        {"Escape", [](HWND) { ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1); }, IDCANCEL},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WhileOpen::Arm(way.close);
        CAboutDlg about;
        const INT_PTR result = about.DoModal(h.frame);
        EXPECT_TRUE(WhileOpen::ran);
        EXPECT_EQ(result, way.result);
        EXPECT_EQ(about.m_hWnd, nullptr);
        EXPECT_EQ(WhileOpen::FindDialog(), nullptr);
        EXPECT_TRUE(::IsWindowEnabled(h.frame));
    }
}

namespace {
struct CountingIdle : CIdleHandler {
    int calls = 0;
    BOOL OnIdle() override { return ++calls, FALSE; }
};
// The box closes once the thread's timer has ticked this often while it is open: an order of
// events, which a busy machine cannot upset as it can a count of ticks in a fixed time.
const int kTicksWhileOpen = 5;
const UINT_PTR kGiveUpTimer = 77;
int s_ticks = 0;
int s_idleAtClose = -1;
CountingIdle* s_idle = nullptr;
HWND s_openBox = nullptr;
void CALLBACK CloseAndQuit(HWND d, UINT, UINT_PTR, DWORD)
{
    ::KillTimer(d, kGiveUpTimer);
    s_openBox = nullptr;
    s_idleAtClose = s_idle->calls;
    ::EndDialog(d, IDOK);
    ::PostQuitMessage(0);
}
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_openBox != nullptr && ++s_ticks == kTicksWhileOpen)
        CloseAndQuit(s_openBox, 0, 0, 0);
}
} // namespace

TEST_F(AboutBox, WhileOpenTheMainLoopWaitsAndTimersKeepRunning)
{
    CountingIdle idle;
    h.loop.AddIdleHandler(&idle);
    s_ticks = 0;
    s_idleAtClose = -1;
    s_idle = &idle;
    s_openBox = nullptr;
    const UINT_PTR ticker = ::SetTimer(nullptr, 0, 10, CountTick);
    int idleAtOpen = -1;
    WhileOpen::Arm([&](HWND hDlg) {
        idleAtOpen = idle.calls;
        // Keys and clicks inside the box would each earn an idle pass in the main loop.
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_SHIFT, 1);
        ::PostMessageW(::GetFocus(), WM_KEYUP, VK_SHIFT, 1);
        s_openBox = hDlg;
        // Closes the box if the ticks never come.
        ::SetTimer(hDlg, kGiveUpTimer, 30000, CloseAndQuit);
    });
    // Opened from inside the main loop, as the menu does it.
    ::PostMessageW(h.frame, WM_COMMAND, ID_APP_ABOUT, 0);
    h.loop.Run();
    ::KillTimer(nullptr, ticker);
    h.loop.RemoveIdleHandler(&idle);
    ASSERT_TRUE(WhileOpen::ran);
    EXPECT_EQ(s_ticks, kTicksWhileOpen) << "timers keep being dispatched while the box is open";
    EXPECT_EQ(s_idleAtClose, idleAtOpen) << "no idle pass while the box is open";
}
