#include "QuorvantView.h"

#include <cstdlib>

#include "ResourceGuards.h"

CQuorvantView::CQuorvantView()
    : m_pStream(nullptr), m_bConnected(false), m_bLButtonDown(false), m_nPollInterval(200), m_nFrameWidth(0),
      m_nFrameHeight(0), m_pCompBuf(nullptr), m_pFrameBuf(nullptr), m_cbCompBuf(0), m_cbFrameBuf(0)
{
}

// An open connection is closed, then the frame buffer goes, then the compressed buffer; the
// members follow in reverse order of declaration, so RAPI.DLL is freed before the frame bitmap.
CQuorvantView::~CQuorvantView()
{
    // The view owns the connection: one destroyed while still connected (its window never
    // saw the frame's normal close) tells the device and stops RAPI all the same.
    Disconnect();
    std::free(m_pFrameBuf);
    m_pFrameBuf = nullptr;
    m_cbFrameBuf = 0;
    std::free(m_pCompBuf);
    m_pCompBuf = nullptr;
    m_cbCompBuf = 0;
}

// The whole frame at the origin of a context whose viewport the scroll base has shifted; GDI
// clips it to what is being painted.
void CQuorvantView::DoPaint(HDC hdc)
{
    if (m_dib.m_hBitmap == nullptr)
        return;
    CMemoryDC memory(hdc);
    if (memory.Get() == nullptr)
        return;
    CSelection frame(memory.Get(), m_dib.m_hBitmap);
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
