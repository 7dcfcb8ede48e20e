// Modal dialogs whose messages go to the C++ object's message map. The derived class names its
// template with `enum { IDD = ... };` and ends the dialog with EndDialog.
#pragma once

#include <windows.h>

#include "AppModule.h"
#include "Window.h"

namespace winkit_detail {
// The dialog object whose DoModal is running on this thread; the dialog's first message
// attaches it, so that even WM_SETFONT and WM_INITDIALOG reach its message map.
inline thread_local void* t_pCreatingDialog = nullptr;
} // namespace winkit_detail

template <class T, class TBase = CWindow>
class CDialogImpl : public CWindowImplRoot<TBase> {
public:
    CDialogImpl() = default;
    CDialogImpl(const CDialogImpl&) = delete;
    CDialogImpl& operator=(const CDialogImpl&) = delete;

    virtual ~CDialogImpl() = default;
    virtual DLGPROC GetDialogProc() { return DialogProc; }
    // Runs after the dialog's last message (WM_NCDESTROY) has been handled.
    virtual void OnFinalMessage(HWND) {}

    // Runs the dialog modally; returns the EndDialog code, or -1 when it could not be made.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0)
    {
        if (this->m_hWnd != nullptr)
            return -1;
        void* previous = winkit_detail::t_pCreatingDialog;
        winkit_detail::t_pCreatingDialog = this;
        const INT_PTR result = ::DialogBoxParamW(g_appModule.GetResourceInstance(), MAKEINTRESOURCEW(T::IDD),
                                                 hWndParent, GetDialogProc(), dwInitParam);
        winkit_detail::t_pCreatingDialog = previous;
        this->m_hWnd = nullptr;
        return result;
    }

    BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = reinterpret_cast<CDialogImpl*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
        if (pThis == nullptr) {
            pThis = static_cast<CDialogImpl*>(winkit_detail::t_pCreatingDialog);
            if (pThis == nullptr)
                return FALSE;
            winkit_detail::t_pCreatingDialog = nullptr;
            pThis->m_hWnd = hWnd;
            ::SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(pThis));
        }

        LRESULT lRes = 0;
        const BOOL bHandled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);

        if (uMsg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
            return bHandled;
        }
        if (!bHandled)
            return FALSE; // the dialog manager's default processing
        // These messages return their result directly; all others through DWLP_MSGRESULT.
        switch (uMsg) {
        case WM_INITDIALOG:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: return static_cast<INT_PTR>(lRes);
        }
        ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
        return TRUE;
    }
};
