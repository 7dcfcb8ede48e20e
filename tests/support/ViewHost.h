// A created view for tests: a shown top-level host window with the view as its child, plus a
// count of the paint and erase messages that reach the view.
#pragma once

#include <windows.h>

#include "QuorvantView.h"

struct PaintCounts {
    int paints = 0;
    int erases = 0;
};

class ViewHost {
public:
    // The view's window is sized so that, with both scroll bars shown, its client area is
    // clientW x clientH.
    ViewHost(int clientW = 200, int clientH = 200)
    {
        RECT rect = {0, 0, clientW + BarWidth(), clientH + BarHeight()};
        view.Create(SharedHost(), rect);
        s_counts = &counts;
        s_viewProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(view.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
        ::UpdateWindow(view.m_hWnd);
        counts = PaintCounts();
    }

    ~ViewHost()
    {
        // The view never holds a test's stream reference.
        view.DetachStream();
        view.DestroyWindow();
        s_counts = nullptr;
    }

    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    static int BarWidth() { return ::GetSystemMetrics(SM_CXVSCROLL); }
    static int BarHeight() { return ::GetSystemMetrics(SM_CYHSCROLL); }

    // Resizes the view's window so that its client area is w x h with both bars shown.
    void SizeForClient(int w, int h) { ::MoveWindow(view.m_hWnd, 0, 0, w + BarWidth(), h + BarHeight(), TRUE); }

    SIZE Client() const
    {
        RECT rc = {};
        ::GetClientRect(view.m_hWnd, &rc);
        return SIZE{rc.right, rc.bottom};
    }
    bool HasVBar() const { return (view.GetStyle() & WS_VSCROLL) != 0; }
    bool HasHBar() const { return (view.GetStyle() & WS_HSCROLL) != 0; }
    POINT Offset() const
    {
        POINT pt;
        view.GetScrollOffset(pt);
        return pt;
    }

    // Paints whatever is pending, then starts counting afresh.
    void Settle()
    {
        ::UpdateWindow(view.m_hWnd);
        counts = PaintCounts();
    }

    CQuorvantView view;
    PaintCounts counts;

private:
    // One shown top-level window for the whole program: under Wine, showing and destroying a
    // top-level window waits on the X server for a second each time, a child window does not.
    static HWND SharedHost()
    {
        static HWND host = [] {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = L"QuorvantViewTestHost";
            const ATOM atom = ::RegisterClassExW(&wc);
            HWND hWnd = ::CreateWindowExW(0, MAKEINTATOM(atom), L"view test host",
                                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 900, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
            ::ShowWindow(hWnd, SW_SHOWNOACTIVATE);
            ::UpdateWindow(hWnd);
            return hWnd;
        }();
        return host;
    }

    static LRESULT CALLBACK CountingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (s_counts != nullptr) {
            if (uMsg == WM_PAINT)
                ++s_counts->paints;
            else if (uMsg == WM_ERASEBKGND)
                ++s_counts->erases;
        }
        return ::CallWindowProcW(s_viewProc, hWnd, uMsg, wParam, lParam);
    }

    static inline PaintCounts* s_counts = nullptr;
    static inline WNDPROC s_viewProc = nullptr;
};
