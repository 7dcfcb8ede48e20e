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

    // Connection (desktop/view/ViewConnection.cpp over the link's OpenLink and CloseLink).

    // Opens the connection: starts RAPI, waits up to 5000 ms for the link, invokes Orvenlink
    // in stream mode, attaches the stream and starts the poll timer. Returns true when this
    // call opened a connection; false when one is already open (nothing else happens), when
    // RAPI cannot start (message "Failed to initialize RAPI."), when the link does not come up
    // in time (no message, RAPI left started) or when the invocation fails or gives no stream
    // (message "RAPI invoke failed.").
    bool Connect();

    // Ends an open connection: writes CMD_CLOSE without looking at the result, releases the
    // view's reference to the stream and stops RAPI. Does nothing when not connected. The
    // poll timer, the receive buffers and the last frame stay.
    void Disconnect();

    // Connects the view on pStream, taking over the caller's reference, without writing on
    // it. Returns true when attached; false, with nothing changed, when pStream is null or a
    // stream is already attached. With DetachStream the only way the stream and the
    // connected flag change, so the two always agree.
    bool AttachStream(IRAPIStream* pStream);

    // Disconnects the view without writing on its stream or releasing it. Returns the stream,
    // whose reference is now the caller's; null when none was attached.
    IRAPIStream* DetachStream();

    // Connects through rapi from now on instead of the view's own binding to RAPI.DLL, for
    // the tests that hand in a remote API of their own. rapi must outlive its use. Returns
    // false, with nothing changed, while connected.
    bool UseRapi(const RapiCalls& rapi);

    bool IsConnected() const { return m_bConnected; }
    IRAPIStream* Stream() const { return m_pStream; }

    // Frame polling (desktop/view/FramePolling.cpp over the link's ExchangeFrame).

    // One frame request: stops the poll timer, writes CMD_SCREEN, reads the whole reply unless
    // it is refused, and shows its frame. Returns
    // - the last call's success code when a frame was shown or dropped (no compressed bytes,
    //   fewer read than announced, zlib data that does not decode, or a payload that does not
    //   hold a frame the viewer takes); the timer is re-armed;
    // - the error of a failed Write or Read: of the request or the compressed bytes with the
    //   timer re-armed, of a header word with polling stopped;
    // - E_FAIL when not connected or the request went out short (timer re-armed), or when the
    //   reply's tag is not CMD_SCREEN (polling stops; the rest of the reply is left unread);
    // - E_OUTOFMEMORY when the reply's sizes exceed the largest frame (ReplySizesFit) or a
    //   buffer cannot grow; polling stops, nothing is allocated for the refused sizes.
    // Whatever the result, the shown frame stays unless a new one is shown.
    HRESULT FetchFrame();
    // Shows the checked payload (length bytes at the start of the frame buffer), unless GDI
    // cannot make its section.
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
    // The record on the link (WriteInput); true when the command word and the record both
    // went out whole, false when not connected. Fetches nothing.
    bool SendInputRecord(const WireInputRecord& record);
    // SendInputRecord, then a fetch at once when the record went out, so its effect shows.
    void ForwardRecord(const WireInputRecord& record);
    // A press or release of the left button at the client position in lParam, once there is a
    // frame to map it onto; keeps the button state in step for the drags that follow.
    void ForwardButton(LPARAM lParam, bool pressed);

    // The last frame onto the clipboard (desktop/view/Clipboard.cpp).
    void CopyToClipboard();

    // Painting, called by the scroll base with the viewport already shifted.
    void DoPaint(HDC hdc);
    LRESULT OnEraseBkgnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // What tests and the benchmark look at. The non-const forms and the setters are for the
    // tests that put a picture, an allocator, a button state or a poll period in.
    const CDIBSection& Frame() const { return m_dib; }
    CDIBSection& Frame() { return m_dib; }
    int FrameWidth() const { return m_nFrameWidth; } // of the last frame shown; 0 before one
    int FrameHeight() const { return m_nFrameHeight; }
    const CGrowBuffer& CompressedBuffer() const { return m_compBuf; }
    CGrowBuffer& CompressedBuffer() { return m_compBuf; }
    const CGrowBuffer& FrameBuffer() const { return m_frameBuf; }
    CGrowBuffer& FrameBuffer() { return m_frameBuf; }
    const CRapiLibrary& Rapi() const { return m_rapi; }
    bool IsLButtonDown() const { return m_bLButtonDown; }
    void SetLButtonDown(bool down) { m_bLButtonDown = down; }
    void SetPollInterval(UINT milliseconds) { m_nPollInterval = milliseconds; }

private:
    // Destroyed in reverse order: the RAPI binding goes before the frame bitmap.
    CDIBSection m_dib;
    CRapiLibrary m_rapi;
    const RapiCalls* m_pRapi; // what Connect and Disconnect call: m_rapi unless a test's own
    // Set and cleared together, only by AttachStream and DetachStream. The stream is valid
    // only while connected; the view holds one reference to it.
    IRAPIStream* m_pStream;
    bool m_bConnected;
    bool m_bLButtonDown;  // the left button taken to be held on the device
    UINT m_nPollInterval; // milliseconds
    int m_nFrameWidth;
    int m_nFrameHeight;
    // Receive buffers; destroyed first, the frame buffer before the compressed one.
    CGrowBuffer m_compBuf;
    CGrowBuffer m_frameBuf;
};
