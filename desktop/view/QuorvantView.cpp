#include "QuorvantView.h"

#include "ResourceGuards.h"

CQuorvantView::CQuorvantView()
    : m_pRapi(&m_rapi), m_pStream(nullptr), m_bConnected(false), m_bLButtonDown(false), m_nPollInterval(200),
      m_nFrameWidth(0), m_nFrameHeight(0)
{
}

// An open connection is closed first; then the members go in reverse order of declaration:
// the receive buffers, then RAPI.DLL, then the frame bitmap.
CQuorvantView::~CQuorvantView()
{
    // The view owns the connection: one destroyed while still connected (its window never
    // saw the frame's normal close) tells the device and stops RAPI all the same.
    Disconnect();
}

// The whole frame at the origin of a context whose viewport the scroll base has shifted; GDI
// clips it to what is being painted.
void CQuorvantView::DoPaint(HDC hdc)
{
    if (m_dib.Bitmap() == nullptr)
        return;
    CMemoryDC memory(hdc);
    if (memory.Get() == nullptr)
        return;
    CSelection frame(memory.Get(), m_dib.Bitmap());
    if (!frame.Selected())
        return;
    ::BitBlt(hdc, 0, 0, m_dib.Width(), m_dib.Height(), memory.Get(), 0, 0, SRCCOPY);
}

LRESULT CQuorvantView::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    RECT client = {};
    GetClientRect(&client);
    ::FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    return 1;
}
