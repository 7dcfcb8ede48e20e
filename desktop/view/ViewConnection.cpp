// The view's side of opening and closing the connection: the state, the poll timer and the
// two messages; the exchanges with RAPI are the link's (Connection.h).
#include "Connection.h"
#include "QuorvantView.h"

bool CQuorvantView::Connect()
{
    if (m_bConnected)
        return false;
    m_bLButtonDown = false;

    const LinkOpening opening = OpenLink(*m_pRapi);
    switch (opening.result) {
    case LINK_OPENED: break;
    case LINK_RAPI_FAILED: MessageBox(L"Failed to initialize RAPI.", L"Error", MB_OK); return false;
    case LINK_NOT_UP: return false;
    case LINK_INVOKE_FAILED: MessageBox(L"RAPI invoke failed.", L"Error", MB_OK); return false;
    }
    AttachStream(opening.stream); // cannot refuse: not connected, and the stream is not null
    SetTimer(IDT_POLL, m_nPollInterval, nullptr);
    return true;
}

void CQuorvantView::Disconnect()
{
    if (m_bConnected)
        CloseLink(DetachStream(), *m_pRapi);
}

bool CQuorvantView::UseRapi(const RapiCalls& rapi)
{
    if (m_bConnected)
        return false;
    m_pRapi = &rapi;
    return true;
}

bool CQuorvantView::AttachStream(IRAPIStream* pStream)
{
    if (m_bConnected || pStream == nullptr)
        return false;
    m_pStream = pStream;
    m_bConnected = true;
    return true;
}

IRAPIStream* CQuorvantView::DetachStream()
{
    IRAPIStream* const stream = m_bConnected ? m_pStream : nullptr;
    m_pStream = nullptr;
    m_bConnected = false;
    return stream;
}
