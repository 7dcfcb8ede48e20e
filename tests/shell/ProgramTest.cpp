// The real Quorvant.exe in its own process: start-up show command, ignored arguments, the
// loaded common controls, exit codes; and the start-up path whose frame cannot be made.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cwctype>
#include <string>

#include "QuorvantMain.h"
#include "ShellTestSupport.h"

namespace {

std::wstring BinDir()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// A started Quorvant.exe, ended by pid (never by name) if a test leaves it running.
class Program {
public:
    // All zero until CreateProcessW succeeds. The destructor goes by hProcess to see whether there
    // is anything to end and close.
    PROCESS_INFORMATION pi = {};
    HWND hWnd = nullptr;

    // Returns true only when the frame's window has been found. On false the process may still be
    // running, and the destructor ends it.
    bool Start(const std::wstring& arguments, bool useShowWindow, WORD showCommand)
    {
        const std::wstring exe = BinDir() + L"Quorvant.exe";
        // The path is quoted because it may contain spaces. Nothing is put between it and the
        // arguments, so they must begin with a space. CreateProcessW may write into this string,
        // hence a copy that can be changed.
        std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        // Without the flag the show command is ignored and the program gets the default, which is
        // what the "default" row relies on.
        if (useShowWindow) {
            si.dwFlags = STARTF_USESHOWWINDOW;
            si.wShowWindow = showCommand;
        }
        if (!::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, BinDir().c_str(),
                              &si, &pi))
            return false;
        ::WaitForInputIdle(pi.hProcess, 10000);
        // Being ready for input does not mean that the frame exists already, so its window is
        // looked for every 50 ms, 600 times at most.
        for (int i = 0; i < 600 && hWnd == nullptr; ++i) { // up to 30 s
            hWnd = FindFrame(pi.dwProcessId);
            if (hWnd == nullptr)
                ::Sleep(50);
        }
        return hWnd != nullptr;
    }

    // Waits for the process to end; its exit code, or STILL_ACTIVE when it did not.
    DWORD WaitExit(DWORD ms = 30000)
    {
        ::WaitForSingleObject(pi.hProcess, ms);
        // Kept if the exit code cannot be read, so a failure looks like a process that has not
        // ended.
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }

    ~Program()
    {
        if (pi.hProcess) {
            // A wait of 0 only asks whether the process has ended. After a forced end the short
            // wait lets it really go before its handles are closed and the next test starts.
            if (WaitExit(0) == STILL_ACTIVE) {
                ::TerminateProcess(pi.hProcess, 99);
                ::WaitForSingleObject(pi.hProcess, 5000);
            }
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
    }

    // Carries the wanted process id into the enumeration and the window found back out.
    struct Search {
        DWORD pid;
        HWND found;
    };
    static BOOL CALLBACK MatchFrame(HWND w, LPARAM p)
    {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        // All three must hold: the right process, no parent or owner, and the exact title. Another
        // copy of the program on the desktop therefore does not match.
        if (owner == s->pid && ::GetParent(w) == nullptr && WindowText(w) == L"Quorvant") {
            s->found = w;
            return FALSE;
        }
        return TRUE;
    }
    static HWND FindFrame(DWORD pid)
    {
        Search s = {pid, nullptr};
        ::EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
};

} // namespace

TEST(Program, ShowsItsFrameWithTheStartUpShowCommand)
{
    // The show command counts only where useShowWindow is set. The last two fields are what the
    // window must report afterwards.
    struct Row {
        const char* name;
        bool useShowWindow;
        WORD show;
        bool iconic, zoomed;
    } rows[] = {
        {"default", false, 0, false, false},
        {"minimised", true, SW_SHOWMINIMIZED, true, false},
        {"maximised", true, SW_SHOWMAXIMIZED, false, true},
        {"normal", true, SW_SHOWNORMAL, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Program p;
        ASSERT_TRUE(p.Start(L"", r.useShowWindow, r.show));
        EXPECT_TRUE(::IsWindowVisible(p.hWnd));
        EXPECT_EQ(::IsIconic(p.hWnd) != FALSE, r.iconic);
        EXPECT_EQ(::IsZoomed(p.hWnd) != FALSE, r.zoomed);
        ::PostMessageW(p.hWnd, WM_CLOSE, 0, 0);
        // Also makes sure that this process is gone before the next row starts another.
        EXPECT_EQ(p.WaitExit(), 1u);
    }
}

TEST(Program, EndsWithOneWhicheverWayTheWindowIsClosed)
{
    // Exit and the close box have to lead to the same end as a direct WM_CLOSE, with the same exit
    // code.
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
    } rows[] = {
        {"File > Exit", WM_COMMAND, ID_APP_EXIT},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
        {"WM_CLOSE", WM_CLOSE, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Program p;
        ASSERT_TRUE(p.Start(L" --connect now \"C:\\some file\"", false, 0)) << "arguments are ignored";
        ::PostMessageW(p.hWnd, r.message, r.wParam, 0);
        EXPECT_EQ(p.WaitExit(), 1u);
    }
}

TEST(Program, LoadsVersionSixOfTheCommonControls)
{
    Program p;
    ASSERT_TRUE(p.Start(L"", false, 0));
    HMODULE modules[512];
    DWORD cb = 0;
    ASSERT_TRUE(::EnumProcessModules(p.pi.hProcess, modules, sizeof(modules), &cb));
    std::wstring comctl;
    // cb is a size in bytes, so it is divided by the size of one handle to get the number of
    // modules.
    for (DWORD i = 0; i < cb / sizeof(HMODULE); ++i) {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameExW(p.pi.hProcess, modules[i], path, MAX_PATH);
        std::wstring s = path;
        // Put into lower case because the case of a loaded path can vary, while the search texts
        // below are all lower case.
        for (wchar_t& c : s)
            c = towlower(c);
        if (s.find(L"comctl32") != std::wstring::npos)
            comctl = s;
    }
    // Version 6 lives in the side-by-side store; the plain system copy is version 5.
    EXPECT_NE(comctl.find(L"common-controls_6595b64144ccf1df_6.0"), std::wstring::npos) << Narrow(comctl);
    ::PostMessageW(p.hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.WaitExit(), 1u);
}

namespace {
// Refuses the creation of every top-level captioned window of this thread.
HHOOK g_hook = nullptr;
// Counts the refusals, so the test can tell a frame that was stopped here from one that was never
// attempted.
int g_refused = 0;
// The system calls this hook before a window is created. A return value other than 0 makes the
// creation fail, and CreateWindowEx gives its caller null.
LRESULT CALLBACK RefuseFrames(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // WS_CAPTION is made of two bits, so the whole mask is compared; a window with just a
        // border has one of them and is let through.
        if (cs->hwndParent == nullptr && (cs->style & WS_CAPTION) == WS_CAPTION) {
            ++g_refused;
            return 1;
        }
    }
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}
BOOL CALLBACK CountVisible(HWND w, LPARAM p)
{
    *reinterpret_cast<int*>(p) += ::IsWindowVisible(w) ? 1 : 0;
    return TRUE;
}
// Runs on every timer tick until the frame is up and visible, then stops the timer and asks for
// the exit. The window is found by title alone, so no other window with this title may be open.
void CALLBACK ExitOnceShown(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND hWnd = ::FindWindowW(nullptr, L"Quorvant");
    if (hWnd == nullptr || !::IsWindowVisible(hWnd))
        return;
    ::KillTimer(nullptr, id);
    ::PostMessageW(hWnd, WM_COMMAND, ID_APP_EXIT, 0);
}
} // namespace

TEST(Program, EndsWithZeroAndShowsNothingWhenTheFrameCannotBeMade)
{
    // The whole start-up runs here, so it gets the module to itself.
    g_appModule.Term();
    g_refused = 0;
    // Tied to this thread, where QuorvantMain is about to run. It is removed right after the call,
    // or later tests could not create a frame.
    g_hook = ::SetWindowsHookExW(WH_CBT, RefuseFrames, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    const int result = QuorvantMain(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    ::UnhookWindowsHookEx(g_hook);
    // Sets the module up again for the tests that follow in this process, and before the checks,
    // so that it happens whatever they find.
    g_appModule.Init(nullptr, ::GetModuleHandleW(nullptr));

    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_refused, 1) << "one attempt, no retry";
    // Counts every visible top-level window of this thread, so a message box or a half-made frame
    // left on the screen would be noticed too.
    int visible = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&visible));
    EXPECT_EQ(visible, 0);
}

TEST(Program, StartUpInThisProcessRunsTheLoopUntilTheFrameCloses)
{
    g_appModule.Term();
    // Close the frame as soon as it is up: a thread timer fires inside the loop.
    ::SetTimer(nullptr, 0, 50, ExitOnceShown);
    // Comes back only after the loop has ended. Without the timer set above nothing would close
    // the frame, and the call would not return.
    const int result = QuorvantMain(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    g_appModule.Init(nullptr, ::GetModuleHandleW(nullptr));
    EXPECT_EQ(result, 1);
    // The window is gone, not merely hidden, because FindWindowW finds hidden windows as well.
    EXPECT_EQ(::FindWindowW(nullptr, L"Quorvant"), nullptr);
}
