// The viewer's child window: shows the handheld's last frame at one pixel per device pixel,
// scrolls it, owns the connection and its receive buffers, and forwards input to the device.
#pragma once

#include <windows.h>

#include "DIBSection.h"
#include "GrowBuffer.h"
#include "Protocol.h"
#include "RapiLibrary.h"
#include "ScrollWindow.h"
#include "rapi.h"

class CQuorvantView : public CScrollWindowImpl<CQuorvantView> {
public:
    enum { IDT_POLL = 1 }; // the poll timer, the view's only timer

    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

    CQuorvantView();
    ~CQuorvantView() override;

    BEGIN_MSG_MAP(CQuorvantView)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        CHAIN_MSG_MAP(CScrollWindowImpl<CQuorvantView>)
    END_MSG_MAP()

    // Connection (desktop/link/Connection.cpp).
    bool Connect();
    void Disconnect();

    // The one way the view is given a stream and lets go of it; nothing else sets the stream
    // or the connected flag, so the two always agree.
    bool AttachStream(IRAPIStream* pStream);
    IRAPIStream* DetachStream();
    bool IsConnected() const { return m_bConnected; }
    IRAPIStream* Stream() const { return m_pStream; }

    // One frame request and reply; re-arms the poll timer unless the reply could not be read.
    HRESULT FetchFrame();
    // Shows the checked payload (length bytes at the start of m_frameBuf), unless GDI cannot
    // make its section.
    void ShowFrame(DWORD length);

    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Input forwarding (desktop/view/InputForwarding.cpp). Mouse handlers take the MK_ flags in
    // wParam and the client position in lParam; key handlers the key code in wParam.
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLButtonDblClk(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // CMD_INPUT, then the record; true when both went out whole. Fetches nothing.
    bool SendInputRecord(const WireInputRecord& record);
    HRESULT WriteExact(const void* pData, ULONG cb);

    // The last frame onto the clipboard (desktop/view/Clipboard.cpp).
    void CopyToClipboard();

    // Painting, called by the scroll base with the viewport already shifted.
    void DoPaint(HDC hdc);
    LRESULT OnEraseBkgnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Destroyed in reverse order: the RAPI binding goes before the frame bitmap.
    CDIBSection m_dib;
    CRapiLibrary m_rapi;

private:
    // Set and cleared together, only by AttachStream and DetachStream. The stream is valid
    // only while connected; the view holds one reference to it.
    IRAPIStream* m_pStream;
    bool m_bConnected;

public:
    bool m_bLButtonDown;
    UINT m_nPollInterval; // milliseconds
    int m_nFrameWidth;
    int m_nFrameHeight;
    // Receive buffers; destroyed first, the frame buffer before the compressed one.
    CGrowBuffer m_compBuf;
    CGrowBuffer m_frameBuf;
};
