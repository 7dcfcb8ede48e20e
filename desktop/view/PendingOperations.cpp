// Temporary stand-ins until the connection, input and clipboard code replaces this file.
#include "QuorvantView.h"

// Gives the view's operations and input handlers bodies that touch no member state: operations
// report failure, handlers decline their messages.
bool CQuorvantView::Connect() { return false; }
void CQuorvantView::Disconnect() {}
// ATL sets bHandled to TRUE before the call; clearing it sends the message on to the chained
// scroll base, and the 0 returned is then not used.
LRESULT CQuorvantView::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT CQuorvantView::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT CQuorvantView::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT CQuorvantView::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT CQuorvantView::OnKeyUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT CQuorvantView::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
bool CQuorvantView::SendInputRecord(const WireInputRecord&) { return false; }
// An error code, so FAILED() is true and nothing counts as written.
HRESULT CQuorvantView::WriteExact(const void*, ULONG) { return E_NOTIMPL; }
void CQuorvantView::CopyToClipboard() {}
