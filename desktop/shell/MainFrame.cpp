/*
 * Builds the bars and the view when the window is created, then turns menu commands into calls on
 * the view or into showing and hiding a bar. The frame hooks itself into the module's current
 * message loop on creation and unhooks on destruction, so the loop keeps no pointer to a frame
 * that is gone.
 */
#include "MainFrame.h"

#include "AboutDlg.h"

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    // A nonzero result tells the loop that the keystroke has already become a command and must not
    // be dispatched again.
    return m_hAccel != nullptr && ::TranslateAcceleratorW(m_hWnd, m_hAccel, pMsg);
}

BOOL CMainFrame::OnIdle()
{
    UIUpdateToolBar();
    return FALSE;
}

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    // A bar or view that cannot be made is left out; the frame works without it.
    CreateSimpleToolBar();
    CreateSimpleStatusBar();
    m_hWndClient = m_view.Create(m_hWnd, rcDefault, nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE);
    if (m_hWndToolBar != nullptr)
        UIAddToolBar(m_hWndToolBar);
    // Both check marks start set to match freshly made bars; from then on ToggleBar keeps them in
    // step.
    UISetCheck(ID_VIEW_TOOLBAR, 1);
    UISetCheck(ID_VIEW_STATUS_BAR, 1);

    if (CMessageLoop* pLoop = g_appModule.GetMessageLoop()) {
        pLoop->AddMessageFilter(this);
        pLoop->AddIdleHandler(this);
    }
    return 0;
}

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Closing the program always ends an open connection first.
    m_view.Disconnect();
    if (CMessageLoop* pLoop = g_appModule.GetMessageLoop()) {
        pLoop->RemoveMessageFilter(this);
        pLoop->RemoveIdleHandler(this);
    }
    bHandled = FALSE; // the frame base posts the quit message
    return 1;
}

LRESULT CMainFrame::OnFileExit(WORD, WORD, HWND, BOOL&)
{
    // Posted, not sent, so this handler returns before the window starts to close.
    PostMessage(WM_CLOSE);
    return 0;
}

LRESULT CMainFrame::OnFileNew(WORD, WORD, HWND, BOOL&)
{
    return 0;
}

LRESULT CMainFrame::OnViewToolBar(WORD, WORD, HWND, BOOL&)
{
    ToggleBar(m_hWndToolBar, ID_VIEW_TOOLBAR);
    return 0;
}

LRESULT CMainFrame::OnViewStatusBar(WORD, WORD, HWND, BOOL&)
{
    ToggleBar(m_hWndStatusBar, ID_VIEW_STATUS_BAR);
    return 0;
}

void CMainFrame::ToggleBar(HWND hWndBar, int nCommandID)
{
    // Visibility is read once, before the switch, because both the new state and the check mark
    // are derived from it.
    const BOOL bVisible = ::IsWindowVisible(hWndBar);
    ::ShowWindow(hWndBar, bVisible ? SW_HIDE : SW_SHOWNOACTIVATE);
    UISetCheck(nCommandID, bVisible ? 0 : 1);
    // The layout is redone so that the view takes the room a hidden bar frees, or gives it back.
    UpdateLayout();
}

LRESULT CMainFrame::OnAppAbout(WORD, WORD, HWND, BOOL&)
{
    CAboutDlg dlg;
    dlg.DoModal(::GetActiveWindow());
    return 0;
}

LRESULT CMainFrame::OnFileConnect(WORD, WORD, HWND, BOOL&)
{
    m_view.Connect(); // the view reports a failure itself
    return 0;
}

LRESULT CMainFrame::OnFileDisconnect(WORD, WORD, HWND, BOOL&)
{
    m_view.Disconnect();
    return 0;
}

LRESULT CMainFrame::OnEditCopy(WORD, WORD, HWND, BOOL&)
{
    m_view.CopyToClipboard();
    return 0;
}
