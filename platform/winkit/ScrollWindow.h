// Scrolling for a window that shows a fixed-size picture at one pixel per pixel: scroll bars
// sized to the picture, arrow and trough steps, thumb tracking, wheel scrolling and painting
// with the viewport shifted by the scroll position. The derived class supplies DoPaint(HDC).
#pragma once

#include <windows.h>

#include "ScrollMath.h"
#include "Window.h"

#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef SPI_GETWHEELSCROLLCHARS
#define SPI_GETWHEELSCROLLCHARS 0x006C
#endif
#ifndef WHEEL_PAGESCROLL
#define WHEEL_PAGESCROLL (~0u)
#endif

template <class T>
class CScrollImpl {
public:
    // Scroll state. Sizes, positions and counts are signed, as the window messages give them.
    POINT m_ptOffset = {0, 0};  // picture pixel shown at the client area's top-left corner
    SIZE m_sizeAll = {0, 0};    // total size of the picture
    SIZE m_sizeLine = {0, 0};   // scroll-arrow step
    SIZE m_sizePage = {0, 0};   // scroll-bar trough step
    SIZE m_sizeClient = {0, 0}; // client area, from the last WM_SIZE
    int m_zDelta = 0;           // vertical wheel units not used up yet
    int m_nWheelLines = 3;      // line steps per vertical notch; WHEEL_PAGESCROLL means a page
    int m_zHDelta = 0;          // the same for the horizontal wheel
    int m_nHWheelChars = 3;     // line steps per horizontal notch

    // Scrolling moves child windows with the content and erases the uncovered strips.
    static constexpr UINT kScrollFlags = SW_INVALIDATE | SW_SCROLLCHILDREN | SW_ERASE;

    // New picture size. With bResetOffset the position returns to the origin; otherwise it is
    // clamped to the new size.
    void SetScrollSize(int cx, int cy, BOOL bRedraw = TRUE, bool bResetOffset = true)
    {
        m_sizeAll.cx = cx;
        m_sizeAll.cy = cy;
        if (bResetOffset) {
            m_ptOffset.x = 0;
            m_ptOffset.y = 0;
        } else {
            m_ptOffset.x = scrollmath::ClampOffset(m_ptOffset.x, m_sizeAll.cx, m_sizeClient.cx);
            m_ptOffset.y = scrollmath::ClampOffset(m_ptOffset.y, m_sizeAll.cy, m_sizeClient.cy);
        }
        SetBars(bRedraw);
        m_sizeLine.cx = scrollmath::LineStep(m_sizeAll.cx);
        m_sizeLine.cy = scrollmath::LineStep(m_sizeAll.cy);
        m_sizePage.cx = scrollmath::PageStep(m_sizeAll.cx);
        m_sizePage.cy = scrollmath::PageStep(m_sizeAll.cy);
        if (bRedraw)
            ::InvalidateRect(Wnd(), nullptr, TRUE);
    }

    void GetScrollOffset(POINT& ptOffset) const { ptOffset = m_ptOffset; }

    // Moves to a position, clamped to what the picture allows, and shows it.
    void SetScrollOffset(int x, int y, BOOL bRedraw = TRUE)
    {
        const POINT old = m_ptOffset;
        m_ptOffset.x = scrollmath::ClampOffset(x, m_sizeAll.cx, m_sizeClient.cx);
        m_ptOffset.y = scrollmath::ClampOffset(y, m_sizeAll.cy, m_sizeClient.cy);
        ::SetScrollPos(Wnd(), SB_HORZ, m_ptOffset.x, bRedraw);
        ::SetScrollPos(Wnd(), SB_VERT, m_ptOffset.y, bRedraw);
        if (bRedraw && (old.x != m_ptOffset.x || old.y != m_ptOffset.y))
            ::ScrollWindowEx(Wnd(), old.x - m_ptOffset.x, old.y - m_ptOffset.y, nullptr, nullptr, nullptr, nullptr,
                             kScrollFlags);
    }

    BEGIN_MSG_MAP(CScrollImpl)
        MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
        MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER(WM_MOUSEHWHEEL, OnMouseHWheel)
        MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    END_MSG_MAP()

    LRESULT OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        DoScroll(SB_VERT, LOWORD(wParam));
        return 0;
    }

    LRESULT OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        DoScroll(SB_HORZ, LOWORD(wParam));
        return 0;
    }

    LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        const int delta = static_cast<short>(HIWORD(wParam));
        const bool pages = m_nWheelLines == static_cast<int>(WHEEL_PAGESCROLL);
        // A picture that fits vertically lets the vertical wheel scroll it sideways.
        const int bar = (m_sizeAll.cy > m_sizeClient.cy) ? SB_VERT : SB_HORZ;
        WheelSteps(m_zDelta, delta, pages ? 1 : m_nWheelLines, bar, scrollmath::WheelScrollCode(delta, pages, false));
        return 0;
    }

    LRESULT OnMouseHWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        const int delta = static_cast<short>(HIWORD(wParam));
        const bool pages = m_nHWheelChars == static_cast<int>(WHEEL_PAGESCROLL);
        if (m_sizeAll.cx > m_sizeClient.cx)
            WheelSteps(m_zHDelta, delta, pages ? 1 : m_nHWheelChars, SB_HORZ,
                       scrollmath::WheelScrollCode(delta, pages, true));
        else
            m_zHDelta = scrollmath::TurnWheel(m_zHDelta, delta, 0).remainder; // kept for when it scrolls
        return 0;
    }

    // The system's wheel settings are read only when they change.
    LRESULT OnSettingChange(UINT, WPARAM, LPARAM, BOOL&)
    {
        UINT value = 0;
        if (::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &value, 0))
            m_nWheelLines = static_cast<int>(value);
        value = 0;
        if (::SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &value, 0))
            m_nHWheelChars = static_cast<int>(value);
        return 0;
    }

    // Not marked handled, so default processing follows.
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        bHandled = FALSE;
        m_sizeClient.cx = static_cast<short>(LOWORD(lParam));
        m_sizeClient.cy = static_cast<short>(HIWORD(lParam));
        SetBars(TRUE);
        const POINT old = m_ptOffset;
        const POINT clamped = {scrollmath::ClampOffset(m_ptOffset.x, m_sizeAll.cx, m_sizeClient.cx),
                               scrollmath::ClampOffset(m_ptOffset.y, m_sizeAll.cy, m_sizeClient.cy)};
        if (clamped.x != old.x || clamped.y != old.y) {
            ::ScrollWindowEx(Wnd(), old.x - clamped.x, old.y - clamped.y, nullptr, nullptr, nullptr, nullptr,
                             kScrollFlags & ~static_cast<UINT>(SW_SCROLLCHILDREN));
            m_ptOffset = clamped;
            ::SetScrollPos(Wnd(), SB_HORZ, m_ptOffset.x, FALSE);
            ::SetScrollPos(Wnd(), SB_VERT, m_ptOffset.y, FALSE);
        }
        return 0;
    }

    // WM_PAINT, and WM_PRINTCLIENT with the target context in wParam.
    LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        if (wParam != 0) {
            HDC hdc = reinterpret_cast<HDC>(wParam);
            POINT oldOrigin = {0, 0};
            ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, &oldOrigin);
            pT->DoPaint(hdc);
            ::SetViewportOrgEx(hdc, oldOrigin.x, oldOrigin.y, nullptr);
        } else {
            PAINTSTRUCT ps;
            HDC hdc = ::BeginPaint(Wnd(), &ps);
            if (hdc != nullptr) {
                ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, nullptr);
                pT->DoPaint(hdc);
            }
            ::EndPaint(Wnd(), &ps);
        }
        return 0;
    }

    // One scroll-bar request on one axis.
    void DoScroll(int nBar, int nScrollCode)
    {
        const bool horz = nBar == SB_HORZ;
        LONG& offset = horz ? m_ptOffset.x : m_ptOffset.y;
        const int line = horz ? m_sizeLine.cx : m_sizeLine.cy;
        const int page = horz ? m_sizePage.cx : m_sizePage.cy;
        const int maxOffset = horz ? (m_sizeAll.cx - m_sizeClient.cx) : (m_sizeAll.cy - m_sizeClient.cy);
        if (maxOffset < 0)
            return; // the picture fits along this axis

        // The thumb's position is asked of the bar only for the thumb's own requests.
        int trackPos = offset;
        if (nScrollCode == SB_THUMBPOSITION || nScrollCode == SB_THUMBTRACK) {
            SCROLLINFO si = {};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            if (::GetScrollInfo(Wnd(), nBar, &si))
                trackPos = si.nTrackPos;
        }
        const int pos = scrollmath::RequestedPosition(offset, nScrollCode, line, page, maxOffset, trackPos);

        const int d = pos - offset;
        if (d == 0)
            return;
        offset = pos;
        ::SetScrollPos(Wnd(), nBar, pos, TRUE);
        ::ScrollWindowEx(Wnd(), horz ? -d : 0, horz ? 0 : -d, nullptr, nullptr, nullptr, nullptr, kScrollFlags);
    }

private:
    HWND Wnd() const { return static_cast<const T*>(this)->m_hWnd; }

    void SetBars(BOOL bRedraw)
    {
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = m_sizeAll.cx - 1;
        si.nPage = static_cast<UINT>(m_sizeClient.cx);
        si.nPos = m_ptOffset.x;
        ::SetScrollInfo(Wnd(), SB_HORZ, &si, bRedraw);

        si.nMax = m_sizeAll.cy - 1;
        si.nPage = static_cast<UINT>(m_sizeClient.cy);
        si.nPos = m_ptOffset.y;
        ::SetScrollInfo(Wnd(), SB_VERT, &si, bRedraw);
    }

    // Runs the requests of one wheel turn, with a repaint after each, and keeps the remainder.
    void WheelSteps(int& remainder, int delta, int stepsPerNotch, int nBar, int nScrollCode)
    {
        const scrollmath::WheelTurn turn = scrollmath::TurnWheel(remainder, delta, stepsPerNotch);
        remainder = turn.remainder;
        for (int i = 0; i < turn.steps; ++i) {
            DoScroll(nBar, nScrollCode);
            ::UpdateWindow(Wnd());
        }
    }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CScrollWindowImpl : public CWindowImpl<T, TBase, TWinTraits>, public CScrollImpl<T> {
public:
    BEGIN_MSG_MAP(CScrollWindowImpl)
        CHAIN_MSG_MAP(CScrollImpl<T>)
    END_MSG_MAP()
};
