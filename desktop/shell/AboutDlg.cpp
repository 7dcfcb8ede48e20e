/*
 * Centres the dialog as it opens and ends it with the closing command's id.
 */
#include "AboutDlg.h"

#include "WindowCentring.h"

LRESULT CAboutDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CentreOverOwner(m_hWnd);
    return TRUE;
}

LRESULT CAboutDlg::OnCloseCmd(WORD, WORD wID, HWND, BOOL&)
{
    EndDialog(wID);
    return 0;
}
