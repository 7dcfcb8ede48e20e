// The frame window template: a top-level window with an optional toolbar along the top, an
// optional status bar along the bottom and a client window in between. It lays them out,
// shows menu prompts in the status bar, answers toolbar tooltips from the string table,
// hands the focus on to the client window and ends the thread's loop when it is destroyed.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "AppModule.h"
#include "Window.h"

// Standard numbers of the kit (the program's resource header uses the same values).
#ifndef ATL_IDS_IDLEMESSAGE
#define ATL_IDS_IDLEMESSAGE 0xE001
#endif
#ifndef ATL_IDS_SCSIZE
#define ATL_IDS_SCSIZE 0xEF00
#endif
#ifndef ATL_IDW_TOOLBAR
#define ATL_IDW_TOOLBAR 0xE800
#endif
#ifndef ATL_IDW_STATUS_BAR
#define ATL_IDW_STATUS_BAR 0xE801
#endif

#define ATL_SIMPLE_TOOLBAR_STYLE (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS)
#define ATL_SIMPLE_STATUSBAR_STYLE (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | SBARS_SIZEGRIP)

// The class info of a frame also names the resources that share the frame's number (title,
// menu, accelerators, icon) and carries the icons.
class CFrameWndClassInfo : public CWndClassInfo {
public:
    UINT m_uCommonResourceID;

    CFrameWndClassInfo(LPCWSTR lpszClassName, UINT uCommonResourceID, UINT style, HBRUSH hbrBackground)
        : CWndClassInfo(lpszClassName, style, hbrBackground), m_uCommonResourceID(uCommonResourceID)
    {
    }

    // Large 32 x 32 and small 16 x 16 icons; shared icons, which the system owns.
    void LoadIcons(HINSTANCE hInst)
    {
        if (m_wc.hIcon == nullptr)
            m_wc.hIcon = static_cast<HICON>(
                ::LoadImageW(hInst, MAKEINTRESOURCEW(m_uCommonResourceID), IMAGE_ICON, 32, 32, LR_SHARED));
        if (m_wc.hIconSm == nullptr)
            m_wc.hIconSm = static_cast<HICON>(
                ::LoadImageW(hInst, MAKEINTRESOURCEW(m_uCommonResourceID), IMAGE_ICON, 16, 16, LR_SHARED));
    }
};

// Class style 0: neither redraw-on-resize nor double clicks.
#define DECLARE_FRAME_WND_CLASS(WndClassName, uCommonResourceID)                                        \
    static CFrameWndClassInfo& GetWndClassInfo()                                                        \
    {                                                                                                   \
        static CFrameWndClassInfo wc(WndClassName, uCommonResourceID, 0,                                \
                                     reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))); \
        return wc;                                                                                      \
    }

template <class T, class TBase = CWindow, class TWinTraits = CFrameWinTraits>
class CFrameWindowImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    HWND m_hWndToolBar = nullptr;
    HWND m_hWndStatusBar = nullptr;
    HWND m_hWndClient = nullptr;
    HACCEL m_hAccel = nullptr;

    CFrameWindowImpl() = default;
    ~CFrameWindowImpl() override
    {
        // The toolbar does not own its image list; by now the toolbar is gone with the window.
        if (m_hToolBarImages != nullptr)
            ::ImageList_Destroy(m_hToolBarImages);
    }

    DECLARE_FRAME_WND_CLASS(nullptr, 0)

    // Creates the frame with the title, menu and icons of the class's resource number and,
    // once the window exists, loads the accelerators of the same number.
    HWND CreateEx(HWND hWndParent = nullptr, OptionalRect rect = nullptr, DWORD dwStyle = 0, DWORD dwExStyle = 0,
                  LPVOID lpCreateParam = nullptr)
    {
        CFrameWndClassInfo& wc = T::GetWndClassInfo();
        const HINSTANCE hRes = g_appModule.GetResourceInstance();
        const UINT nID = wc.m_uCommonResourceID;

        WCHAR szTitle[256] = {};
        ::LoadStringW(hRes, nID, szTitle, 256);
        HMENU hMenu = ::LoadMenuW(hRes, MAKEINTRESOURCEW(nID));
        wc.LoadIcons(hRes);

        HWND hWnd = this->Create(hWndParent, rect, szTitle, dwStyle, dwExStyle, hMenu, lpCreateParam);
        if (hWnd == nullptr) {
            // A menu that no window took would otherwise stay behind.
            if (hMenu != nullptr)
                ::DestroyMenu(hMenu);
            return nullptr;
        }
        m_hAccel = ::LoadAcceleratorsW(hRes, MAKEINTRESOURCEW(nID));
        return hWnd;
    }

    BOOL CreateSimpleToolBar(UINT nResourceID = 0, DWORD dwStyle = ATL_SIMPLE_TOOLBAR_STYLE,
                             UINT nID = ATL_IDW_TOOLBAR)
    {
        if (nResourceID == 0)
            nResourceID = T::GetWndClassInfo().m_uCommonResourceID;
        m_hWndToolBar = CreateSimpleToolBarCtrl(this->m_hWnd, nResourceID, TRUE, dwStyle, nID);
        return m_hWndToolBar != nullptr;
    }

    // Makes a toolbar from a toolbar layout resource and the bitmap of the same number.
    // Bitmaps with more than 16 colours go into an image list, which this frame owns.
    HWND CreateSimpleToolBarCtrl(HWND hWndParent, UINT nResourceID, BOOL bInitialSeparator = FALSE,
                                 DWORD dwStyle = ATL_SIMPLE_TOOLBAR_STYLE, UINT nID = ATL_IDW_TOOLBAR)
    {
        const HINSTANCE hInst = g_appModule.GetResourceInstance();
        std::vector<WORD> items;
        WORD cxImage = 0, cyImage = 0;
        if (!ReadToolBarLayout(hInst, nResourceID, items, cxImage, cyImage))
            return nullptr;

        std::vector<TBBUTTON> buttons;
        if (bInitialSeparator)
            buttons.push_back(Separator(4));
        int nImage = 0;
        for (WORD id : items) {
            if (id == 0) {
                buttons.push_back(Separator(8));
                continue;
            }
            TBBUTTON b = {};
            b.iBitmap = nImage++;
            b.idCommand = id;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = BTNS_BUTTON;
            buttons.push_back(b);
        }

        HWND hWnd = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, dwStyle, 0, 0, 100, 100, hWndParent,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), hInst, nullptr);
        if (hWnd == nullptr)
            return nullptr;
        ::SendMessageW(hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);

        if (BitmapBitCount(hInst, nResourceID) > 4) {
            HIMAGELIST hImages = ::ImageList_LoadImageW(hInst, MAKEINTRESOURCEW(nResourceID), cxImage, 1, CLR_DEFAULT,
                                                        IMAGE_BITMAP, LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
            if (hImages != nullptr) {
                if (m_hToolBarImages != nullptr)
                    ::ImageList_Destroy(m_hToolBarImages);
                m_hToolBarImages = hImages;
                ::SendMessageW(hWnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImages));
            }
        } else {
            TBADDBITMAP tbab = {hInst, nResourceID};
            ::SendMessageW(hWnd, TB_ADDBITMAP, nImage, reinterpret_cast<LPARAM>(&tbab));
        }

        const int cyFont = FontHeight(hWnd);
        const int cy = std::max<int>(cyImage, cyFont);
        ::SendMessageW(hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(cxImage, cy));
        ::SendMessageW(hWnd, TB_SETBUTTONSIZE, 0, MAKELONG(cxImage + 7, cy + 7));
        ::SendMessageW(hWnd, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
        return hWnd;
    }

    BOOL CreateSimpleStatusBar(UINT nTextID = ATL_IDS_IDLEMESSAGE, DWORD dwStyle = ATL_SIMPLE_STATUSBAR_STYLE,
                               UINT nID = ATL_IDW_STATUS_BAR)
    {
        WCHAR szText[128] = {};
        ::LoadStringW(g_appModule.GetResourceInstance(), nTextID, szText, 128);
        m_hWndStatusBar = ::CreateStatusWindowW(dwStyle, szText, this->m_hWnd, nID);
        return m_hWndStatusBar != nullptr;
    }

    void UpdateLayout(BOOL bResizeBars = TRUE)
    {
        RECT rect = {};
        this->GetClientRect(&rect);
        UpdateBarsPosition(rect, bResizeBars);
        if (m_hWndClient != nullptr)
            ::SetWindowPos(m_hWndClient, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Takes the visible bars off the rectangle; with bResizeBars they first fit themselves to
    // the frame (a toolbar sizes itself along the top, a status bar along the bottom).
    void UpdateBarsPosition(RECT& rect, BOOL bResizeBars = TRUE)
    {
        if (m_hWndToolBar != nullptr && (::GetWindowLongW(m_hWndToolBar, GWL_STYLE) & WS_VISIBLE)) {
            if (bResizeBars) {
                ::SendMessageW(m_hWndToolBar, WM_SIZE, 0, 0);
                ::InvalidateRect(m_hWndToolBar, nullptr, FALSE);
            }
            RECT r = {};
            ::GetWindowRect(m_hWndToolBar, &r);
            rect.top += r.bottom - r.top;
        }
        if (m_hWndStatusBar != nullptr && (::GetWindowLongW(m_hWndStatusBar, GWL_STYLE) & WS_VISIBLE)) {
            if (bResizeBars)
                ::SendMessageW(m_hWndStatusBar, WM_SIZE, 0, 0);
            RECT r = {};
            ::GetWindowRect(m_hWndStatusBar, &r);
            rect.bottom -= r.bottom - r.top;
        }
    }

    BEGIN_MSG_MAP(CFrameWindowImpl)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOA, OnToolTipTextA)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolTipTextW)
    END_MSG_MAP()

    // A top-level frame is the program's main window: its end ends the thread's loop.
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        if (!(this->GetStyle() & (WS_CHILD | WS_POPUP)))
            ::PostQuitMessage(1);
        bHandled = FALSE;
        return 1;
    }

    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        if (wParam != SIZE_MINIMIZED)
            static_cast<T*>(this)->UpdateLayout();
        bHandled = FALSE;
        return 1;
    }

    // The client window covers everything between the bars; erasing under it only flickers.
    // A bar that has its parent draw its background (the toolbar does) sends its own context:
    // that one gets the default erase, or the bar would stay unpainted.
    LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        if (m_hWndClient != nullptr) {
            HWND hWndOfDC = ::WindowFromDC(reinterpret_cast<HDC>(wParam));
            if (hWndOfDC == nullptr || hWndOfDC == this->m_hWnd)
                return 1;
        }
        bHandled = FALSE;
        return 0;
    }

    // While a menu item is highlighted the status bar shows its prompt; when the menu closes
    // (flags 0xFFFF and no menu) it shows its normal text again.
    LRESULT OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        bHandled = FALSE;
        if (m_hWndStatusBar == nullptr)
            return 1;
        const WORD wFlags = HIWORD(wParam);
        if (wFlags == 0xFFFF && lParam == 0) {
            ::SendMessageW(m_hWndStatusBar, SB_SIMPLE, FALSE, 0);
            return 1;
        }
        WCHAR szPrompt[256] = {};
        if (!(wFlags & MF_POPUP)) {
            WORD wID = LOWORD(wParam);
            // System-menu commands (SC_SIZE .. ) share sixteen-command steps; one prompt each.
            if (wID >= 0xF000 && wID < 0xF1F0)
                wID = static_cast<WORD>(((wID - 0xF000) >> 4) + ATL_IDS_SCSIZE);
            LoadPart(wID, false, szPrompt, 256);
        }
        ::SendMessageW(m_hWndStatusBar, SB_SIMPLE, TRUE, 0);
        ::SendMessageW(m_hWndStatusBar, SB_SETTEXTW, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(szPrompt));
        return 1;
    }

    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        if (m_hWndClient != nullptr)
            ::SetFocus(m_hWndClient);
        bHandled = FALSE;
        return 1;
    }

    // A button's tooltip is the part of its command's string after the first line feed.
    LRESULT OnToolTipTextA(int, LPNMHDR pnmh, BOOL&)
    {
        auto* pDispInfo = reinterpret_cast<LPNMTTDISPINFOA>(pnmh);
        pDispInfo->szText[0] = '\0';
        if (!(pDispInfo->uFlags & TTF_IDISHWND)) {
            WCHAR szTip[kMaxTipText + 1] = {};
            LoadPart(static_cast<UINT>(pnmh->idFrom), true, szTip, kMaxTipText + 1);
            const int n = ::WideCharToMultiByte(CP_ACP, 0, szTip, -1, pDispInfo->szText,
                                                static_cast<int>(sizeof(pDispInfo->szText)), nullptr, nullptr);
            if (n == 0)
                pDispInfo->szText[0] = '\0';
            pDispInfo->szText[sizeof(pDispInfo->szText) - 1] = '\0';
        }
        pDispInfo->lpszText = pDispInfo->szText;
        pDispInfo->hinst = nullptr;
        return 0;
    }

    LRESULT OnToolTipTextW(int, LPNMHDR pnmh, BOOL&)
    {
        auto* pDispInfo = reinterpret_cast<LPNMTTDISPINFOW>(pnmh);
        pDispInfo->szText[0] = L'\0';
        if (!(pDispInfo->uFlags & TTF_IDISHWND))
            LoadPart(static_cast<UINT>(pnmh->idFrom), true, pDispInfo->szText, kMaxTipText + 1);
        pDispInfo->lpszText = pDispInfo->szText;
        pDispInfo->hinst = nullptr;
        return 0;
    }

private:
    // Tooltip texts are cut to this many characters (the notification's own buffer holds 80).
    static constexpr int kMaxTipText = 79;
    HIMAGELIST m_hToolBarImages = nullptr;

    // A command string is "prompt\ntooltip". Copies the prompt, or the tooltip (empty when the
    // string has no line feed), into buf, cut to cchBuf - 1 characters.
    static void LoadPart(UINT nID, bool bTooltip, LPWSTR buf, int cchBuf)
    {
        buf[0] = L'\0';
        WCHAR szString[256] = {};
        if (nID == 0 || ::LoadStringW(g_appModule.GetResourceInstance(), nID, szString, 256) <= 0)
            return;
        const WCHAR* pLineFeed = wcschr(szString, L'\n');
        const WCHAR* pFrom = szString;
        size_t cch = pLineFeed != nullptr ? static_cast<size_t>(pLineFeed - szString) : wcslen(szString);
        if (bTooltip) {
            if (pLineFeed == nullptr)
                return;
            pFrom = pLineFeed + 1;
            cch = wcslen(pFrom);
        }
        cch = std::min(cch, static_cast<size_t>(cchBuf - 1));
        wmemcpy(buf, pFrom, cch);
        buf[cch] = L'\0';
    }

    static TBBUTTON Separator(int cx)
    {
        TBBUTTON b = {};
        b.iBitmap = cx; // a separator's width
        b.fsStyle = BTNS_SEP;
        return b;
    }

    // Layout resource: WORD version (1), image width, image height, item count, then the items.
    static bool ReadToolBarLayout(HINSTANCE hInst, UINT nResourceID, std::vector<WORD>& items, WORD& cx, WORD& cy)
    {
        HRSRC hRsrc = ::FindResourceW(hInst, MAKEINTRESOURCEW(nResourceID), MAKEINTRESOURCEW(241));
        if (hRsrc == nullptr)
            return false;
        const DWORD cb = ::SizeofResource(hInst, hRsrc);
        HGLOBAL hData = ::LoadResource(hInst, hRsrc);
        const WORD* p = hData != nullptr ? static_cast<const WORD*>(::LockResource(hData)) : nullptr;
        if (p == nullptr || cb < 4 * sizeof(WORD) || p[0] != 1)
            return false;
        const WORD count = p[3];
        if (cb < (4 + static_cast<DWORD>(count)) * sizeof(WORD))
            return false;
        cx = p[1];
        cy = p[2];
        items.assign(p + 4, p + 4 + count);
        return true;
    }

    // Bits per pixel of the bitmap resource, 0 when it is missing.
    static int BitmapBitCount(HINSTANCE hInst, UINT nResourceID)
    {
        HRSRC hRsrc = ::FindResourceW(hInst, MAKEINTRESOURCEW(nResourceID), MAKEINTRESOURCEW(2)); // RT_BITMAP
        if (hRsrc == nullptr || ::SizeofResource(hInst, hRsrc) < sizeof(BITMAPINFOHEADER))
            return 0;
        HGLOBAL hData = ::LoadResource(hInst, hRsrc);
        const auto* pInfo = hData != nullptr ? static_cast<const BITMAPINFOHEADER*>(::LockResource(hData)) : nullptr;
        return pInfo != nullptr ? pInfo->biBitCount : 0;
    }

    // The toolbar's font height in pixels (its own font, else the default GUI font).
    static int FontHeight(HWND hWndToolBar)
    {
        HFONT hFont = reinterpret_cast<HFONT>(::SendMessageW(hWndToolBar, WM_GETFONT, 0, 0));
        if (hFont == nullptr)
            hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        LOGFONTW lf = {};
        if (hFont == nullptr || ::GetObjectW(hFont, sizeof(lf), &lf) == 0)
            return 0;
        return std::abs(lf.lfHeight);
    }
};
