// The window base of our small window kit: a thin HWND wrapper, message maps, window traits,
// window-class registration and the CWindowImpl template that routes every message of a
// window through the owning C++ object's message map.
#pragma once

#include <windows.h>

#include <cwchar>

// ---------------------------------------------------------------------------------------------
// CWindow: a thin wrapper over an HWND. Owns nothing; destroying the object leaves the window.

// A window position argument that accepts a RECT, a RECT pointer or nothing (the default).
class OptionalRect {
public:
    OptionalRect(const RECT* pRect = nullptr) : m_lpRect(pRect) {}
    OptionalRect(const RECT& rect) : m_lpRect(&rect) {}
    const RECT* m_lpRect;
};

// A menu-or-child-id argument: an HMENU for top-level windows, a number for child windows.
class MenuOrId {
public:
    MenuOrId(HMENU hMenu = nullptr) : m_hMenu(hMenu) {}
    MenuOrId(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    MenuOrId(int nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    HMENU m_hMenu;
};

class CWindow {
public:
    HWND m_hWnd;

    // Position used when a caller gives none: the system picks for top-level windows.
    static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}

    CWindow& operator=(HWND hWnd)
    {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }

    BOOL DestroyWindow()
    {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr)
    {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

    BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(const RECT* lpRect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, lpRect, bErase); }

    BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }

    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = L"", UINT nType = MB_OK)
    {
        return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
    }
};

// ---------------------------------------------------------------------------------------------
// Message maps.

class CMessageMap {
public:
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

// A map answers the primary map id 0 only; a request for any other id is answered as not
// handled. Rows are tried in order. A handler starts with bHandled TRUE; one
// that sets it FALSE lets the message go on to the following rows and finally to the default
// window procedure.
#define BEGIN_MSG_MAP(theClass)                                                                     \
public:                                                                                             \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                              DWORD dwMsgMapID = 0)                                                 \
    {                                                                                               \
        BOOL bHandled = TRUE;                                                                       \
        (void)hWnd;                                                                                 \
        (void)uMsg;                                                                                 \
        (void)wParam;                                                                               \
        (void)lParam;                                                                               \
        (void)lResult;                                                                              \
        (void)bHandled;                                                                             \
        switch (dwMsgMapID) {                                                                       \
        case 0:

#define MESSAGE_HANDLER(msg, func)                      \
    if (uMsg == (msg)) {                                \
        bHandled = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, bHandled); \
        if (bHandled)                                   \
            return TRUE;                                \
    }

#define COMMAND_ID_HANDLER(id, func)                                                              \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                           \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }

#define NOTIFY_CODE_HANDLER(cd, func)                                                          \
    if (uMsg == WM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled)                                                                          \
            return TRUE;                                                                       \
    }

#define CHAIN_MSG_MAP(theChainClass)                                                  \
    {                                                                                 \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) \
            return TRUE;                                                              \
    }

#define END_MSG_MAP() \
    break;            \
    default: break;   \
        }             \
        return FALSE; \
        }

// ---------------------------------------------------------------------------------------------
// Window traits: the styles a window gets when its Create call names none.

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;

// ---------------------------------------------------------------------------------------------
// Window-class registration. Each window class of the program has one static info block; the
// class is registered on the first Create, under the given name or a generated one.

class CWndClassInfo {
public:
    WNDCLASSEXW m_wc;
    LPCWSTR m_lpszCursorID; // system cursor loaded at registration (IDC_ARROW), or null
    ATOM m_atom;
    WCHAR m_szAutoName[32];

    CWndClassInfo(LPCWSTR lpszClassName, UINT style, HBRUSH hbrBackground, LPCWSTR lpszCursorID = IDC_ARROW)
        : m_wc(), m_lpszCursorID(lpszCursorID), m_atom(0), m_szAutoName()
    {
        m_wc.cbSize = sizeof(m_wc);
        m_wc.style = style;
        m_wc.hbrBackground = hbrBackground;
        m_wc.lpszClassName = lpszClassName;
    }

    // The window procedure is the kit's; the class keeps one pointer-sized slot in which each
    // window finds its C++ object.
    ATOM Register(WNDPROC lpfnWndProc)
    {
        if (m_atom != 0)
            return m_atom;
        m_wc.lpfnWndProc = lpfnWndProc;
        m_wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
        m_wc.hInstance = ::GetModuleHandleW(nullptr);
        if (m_lpszCursorID != nullptr && m_wc.hCursor == nullptr)
            m_wc.hCursor = ::LoadCursorW(nullptr, m_lpszCursorID);
        if (m_wc.lpszClassName == nullptr) {
            swprintf(m_szAutoName, sizeof(m_szAutoName) / sizeof(m_szAutoName[0]), L"Qv:%p",
                     static_cast<void*>(this));
            m_wc.lpszClassName = m_szAutoName;
        }
        m_atom = ::RegisterClassExW(&m_wc);
        return m_atom;
    }
};

// Declares the window class of a CWindowImpl-derived class; a null name is generated at run time.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                           \
    static CWndClassInfo& GetWndClassInfo()                                                                        \
    {                                                                                                              \
        static CWndClassInfo wc(WndClassName, style, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1))); \
        return wc;                                                                                                 \
    }

#define DECLARE_WND_CLASS(WndClassName) \
    DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// ---------------------------------------------------------------------------------------------
// CWindowImpl: a window whose messages go to its C++ object's message map.

namespace winkit_detail {
// The object whose Create call is running on this thread; the first message of the new window
// (before WM_NCCREATE) attaches it, so creation messages reach the message map.
inline thread_local void* t_pCreatingWindow = nullptr;
} // namespace winkit_detail

// What windows and dialogs share: the window wrapper and a message map.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
public:
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

    CWindowImplBaseT() = default;
    CWindowImplBaseT(const CWindowImplBaseT&) = delete;
    CWindowImplBaseT& operator=(const CWindowImplBaseT&) = delete;

    // An object must not go while its window lives: the window's next message would jump
    // through the freed object. By the time this base runs, the derived parts and their message
    // map are already gone, so no message of the window's destruction may reach the object
    // either: the window is first detached (the default procedure answers it from then on),
    // then destroyed. From another thread DestroyWindow fails; the detached window stays
    // harmless until its own thread ends it.
    virtual ~CWindowImplBaseT()
    {
        HWND hWnd = this->m_hWnd;
        if (hWnd == nullptr)
            return;
        this->m_hWnd = nullptr;
        ::SetWindowLongPtrW(hWnd, 0, 0);
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        ::DestroyWindow(hWnd);
    }
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // Runs after the window's last message (WM_NCDESTROY) has been handled.
    virtual void OnFinalMessage(HWND hWnd) {}

    static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

    HWND Create(HWND hWndParent, OptionalRect rect, LPCWSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                MenuOrId MenuOrID, ATOM atom, LPVOID lpCreateParam)
    {
        if (atom == 0 || this->m_hWnd != nullptr)
            return nullptr;
        const RECT* r = rect.m_lpRect ? rect.m_lpRect : &CWindow::rcDefault;
        void* previous = winkit_detail::t_pCreatingWindow;
        winkit_detail::t_pCreatingWindow = this;
        // A rectangle that leaves the position to the system leaves it the size too; its width
        // is not computed, since 0 - CW_USEDEFAULT overflows an int.
        const int width = (r->left == CW_USEDEFAULT) ? CW_USEDEFAULT : r->right - r->left;
        const int height = (r->top == CW_USEDEFAULT) ? CW_USEDEFAULT : r->bottom - r->top;
        HWND hWnd = ::CreateWindowExW(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, r->left, r->top, width,
                                      height, hWndParent, MenuOrID.m_hMenu, ::GetModuleHandleW(nullptr),
                                      lpCreateParam);
        winkit_detail::t_pCreatingWindow = previous;
        // A failed creation may have attached and detached the object already.
        if (hWnd == nullptr)
            this->m_hWnd = nullptr;
        return hWnd;
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = reinterpret_cast<CWindowImplBaseT*>(::GetWindowLongPtrW(hWnd, 0));
        if (pThis == nullptr) {
            pThis = static_cast<CWindowImplBaseT*>(winkit_detail::t_pCreatingWindow);
            if (pThis == nullptr)
                return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
            winkit_detail::t_pCreatingWindow = nullptr;
            pThis->m_hWnd = hWnd;
            ::SetWindowLongPtrW(hWnd, 0, reinterpret_cast<LONG_PTR>(pThis));
        }

        ++pThis->m_nDispatchDepth;
        LRESULT lRes = 0;
        if (!pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0))
            lRes = ::CallWindowProcW(pThis->m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
        --pThis->m_nDispatchDepth;

        if (uMsg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hWnd, 0, 0);
            pThis->m_hWnd = nullptr;
            pThis->m_bFinalPending = true;
        }
        // The final hook may delete the object, so it waits until no handler of this window is
        // still running further up the stack.
        if (pThis->m_bFinalPending && pThis->m_nDispatchDepth == 0) {
            pThis->m_bFinalPending = false;
            pThis->OnFinalMessage(hWnd);
        }
        return lRes;
    }

private:
    int m_nDispatchDepth = 0;
    bool m_bFinalPending = false;
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND hWndParent, OptionalRect rect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, MenuOrId MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
    {
        const ATOM atom = T::GetWndClassInfo().Register(this->GetWindowProc());
        dwStyle = T::GetWndStyle(dwStyle);
        dwExStyle = T::GetWndExStyle(dwExStyle);
        return CWindowImplBaseT<TBase, TWinTraits>::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle,
                                                           MenuOrID, atom, lpCreateParam);
    }
};
