// The program's main window: menu, toolbar, status bar and the screen view, and the commands
// that drive the view.
#pragma once

#include <windows.h>

#include "AppModule.h"
#include "FrameWindow.h"
#include "MessageLoop.h"
#include "QuorvantView.h"
#include "UpdateUI.h"
#include "resource.h"

class CMainFrame : public CFrameWindowImpl<CMainFrame>,
                   public CUpdateUI<CMainFrame>,
                   public CMessageFilter,
                   public CIdleHandler {
public:
    DECLARE_FRAME_WND_CLASS(nullptr, IDR_MAINFRAME)

    // The screen view in the frame's client area, made with the frame. The non-const form is
    // for the tests that attach a stream or put a picture in.
    const CQuorvantView& View() const { return m_view; }
    CQuorvantView& View() { return m_view; }

    // Offers each message to the frame's accelerator table before normal dispatch; without a table
    // nothing is taken.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle() override;

    // Only menu items are listed here: the marks set with UISetCheck appear when their popup
    // opens.
    BEGIN_UPDATE_UI_MAP(CMainFrame)
        UPDATE_ELEMENT(ID_VIEW_TOOLBAR, UPDUI_MENUPOPUP)
        UPDATE_ELEMENT(ID_VIEW_STATUS_BAR, UPDUI_MENUPOPUP)
    END_UPDATE_UI_MAP()

    BEGIN_MSG_MAP(CMainFrame)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        COMMAND_ID_HANDLER(ID_APP_EXIT, OnFileExit)
        COMMAND_ID_HANDLER(ID_FILE_NEW, OnFileNew)
        COMMAND_ID_HANDLER(ID_VIEW_TOOLBAR, OnViewToolBar)
        COMMAND_ID_HANDLER(ID_VIEW_STATUS_BAR, OnViewStatusBar)
        COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAppAbout)
        COMMAND_ID_HANDLER(ID_FILE_CONNECT, OnFileConnect)
        COMMAND_ID_HANDLER(ID_FILE_DISCONNECT, OnFileDisconnect)
        COMMAND_ID_HANDLER(ID_EDIT_COPY, OnEditCopy)
        CHAIN_MSG_MAP(CUpdateUI<CMainFrame>)
        CHAIN_MSG_MAP(CFrameWindowImpl<CMainFrame>)
    END_MSG_MAP()

    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Runs while the view's window still exists, since a parent gets WM_DESTROY before its
    // children do; Disconnect can therefore still use that window. The message then passes on to
    // the frame base.
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnFileExit(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnFileNew(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnViewToolBar(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnViewStatusBar(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    // Modal: the handler does not return until the box has closed.
    LRESULT OnAppAbout(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnFileConnect(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnFileDisconnect(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnEditCopy(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

private:
    // Flips hWndBar between shown and hidden; nCommandID is the menu item whose check mark follows
    // it.
    void ToggleBar(HWND hWndBar, int nCommandID);

    CQuorvantView m_view;
};
