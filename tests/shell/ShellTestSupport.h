// Helpers of the shell's tests: a frame registered with a loop as at start-up, message
// pumping through the loop's filters, and recording of what reaches a window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "AppModule.h"
#include "MainFrame.h"
#include "MessageLoop.h"

// Runs queued messages the way the loop does (filters first), without waiting.
// Returns true when WM_QUIT came by; its wParam goes to *pQuitCode.
inline bool PumpMessages(CMessageLoop& loop, WPARAM* pQuitCode = nullptr)
{
    bool quit = false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            if (pQuitCode)
                *pQuitCode = msg.wParam;
            continue;
        }
        if (!loop.PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return quit;
}

// Everything a window's procedure receives while the recorder is attached.
class MessageRecorder {
public:
    explicit MessageRecorder(HWND hWnd) : m_hWnd(hWnd)
    {
        ::SetWindowSubclass(hWnd, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~MessageRecorder()
    {
        if (::IsWindow(m_hWnd))
            ::RemoveWindowSubclass(m_hWnd, Proc, 1);
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<MSG> seen;

    int Count(UINT message) const
    {
        int n = 0;
        for (const MSG& m : seen)
            n += m.message == message;
        return n;
    }
    std::vector<WORD> Commands() const
    {
        std::vector<WORD> ids;
        for (const MSG& m : seen)
            if (m.message == WM_COMMAND)
                ids.push_back(LOWORD(m.wParam));
        return ids;
    }
    void Clear() { seen.clear(); }

private:
    HWND m_hWnd;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref)
    {
        reinterpret_cast<MessageRecorder*>(ref)->seen.push_back({hWnd, uMsg, wParam, lParam, 0, {0, 0}});
        return ::DefSubclassProc(hWnd, uMsg, wParam, lParam);
    }
};

// A main frame made as start-up makes it: a loop registered for the thread, the frame created
// with all defaults and shown.
class FrameHarness {
public:
    CMessageLoop loop;
    CMainFrame frame;

    explicit FrameHarness(int nCmdShow = SW_SHOWNORMAL)
    {
        g_appModule.AddMessageLoop(&loop);
        if (frame.CreateEx() != nullptr) {
            frame.ShowWindow(nCmdShow);
            ::UpdateWindow(frame);
        }
        PumpMessages(loop);
    }
    ~FrameHarness()
    {
        if (::IsWindow(frame))
            ::DestroyWindow(frame);
        PumpMessages(loop);
        g_appModule.RemoveMessageLoop();
    }
    FrameHarness(const FrameHarness&) = delete;
    FrameHarness& operator=(const FrameHarness&) = delete;

    bool Pump(WPARAM* pQuitCode = nullptr) { return PumpMessages(loop, pQuitCode); }

    // The window's rectangle in the frame's client coordinates.
    RECT RectInFrame(HWND hWnd) const
    {
        RECT r = {};
        ::GetWindowRect(hWnd, &r);
        ::MapWindowPoints(HWND_DESKTOP, frame.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static int Height(HWND hWnd)
    {
        RECT r = {};
        ::GetWindowRect(hWnd, &r);
        return r.bottom - r.top;
    }
};

inline std::wstring WindowText(HWND hWnd)
{
    wchar_t buf[512] = {};
    ::GetWindowTextW(hWnd, buf, 512);
    return buf;
}

// Narrow text for assertion messages.
inline std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
