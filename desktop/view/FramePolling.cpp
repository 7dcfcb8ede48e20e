// The view's side of a frame request: the poll timer around the exchange (FrameExchange.h)
// and the new frame onto the screen.
#include "FrameExchange.h"
#include "QuorvantView.h"

HRESULT CQuorvantView::FetchFrame()
{
    KillTimer(IDT_POLL);
    const FrameExchange exchange = ExchangeFrame(m_bConnected ? m_pStream : nullptr, m_compBuf, m_frameBuf);
    if (exchange.cbPayload != 0)
        ShowFrame(exchange.cbPayload);
    if (exchange.keepPolling)
        SetTimer(IDT_POLL, m_nPollInterval, nullptr);
    return exchange.hr;
}

// The new section is made before the shown one goes, so a frame that GDI cannot make leaves
// the shown frame, its size and the scroll state as they were.
void CQuorvantView::ShowFrame(DWORD length)
{
    CDIBSection next;
    const BYTE* payload = m_frameBuf.Data();
    if (!next.CreateFromInfo(reinterpret_cast<const BITMAPINFO*>(payload), payload + FRAME_INFO_SIZE,
                             length - FRAME_INFO_SIZE))
        return;
    m_dib.Swap(next);
    // A new size resets the scroll state, which also invalidates the view with erasing.
    if (m_dib.Width() != m_nFrameWidth || m_dib.Height() != m_nFrameHeight) {
        m_nFrameWidth = m_dib.Width();
        m_nFrameHeight = m_dib.Height();
        SetScrollSize(m_nFrameWidth, m_nFrameHeight, TRUE, true);
    }
    InvalidateRect(nullptr, FALSE);
    UpdateWindow();
}

LRESULT CQuorvantView::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_bConnected)
        FetchFrame();
    return 0;
}
