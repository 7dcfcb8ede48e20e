// Edit > Copy: the last frame, whole and at full size, onto the clipboard as a bitmap in the
// display's format. The clipboard owns that bitmap once it has taken it.
#include "QuorvantView.h"
#include "ResourceGuards.h"

namespace {

// The clipboard, open for one window until Close or the guard's end.
class COpenClipboard {
public:
    explicit COpenClipboard(HWND owner) : m_bOpen(::OpenClipboard(owner) != FALSE) {}
    ~COpenClipboard() { Close(); }
    COpenClipboard(const COpenClipboard&) = delete;
    COpenClipboard& operator=(const COpenClipboard&) = delete;

    bool IsOpen() const { return m_bOpen; }
    void Close()
    {
        if (m_bOpen)
            ::CloseClipboard();
        m_bOpen = false;
    }

private:
    bool m_bOpen;
};

} // namespace

// The clipboard is opened before any drawing object is made, and the new bitmap is handed
// over while still selected into the target context. A context or bitmap that cannot be made
// leaves the clipboard as it was. Guards end in reverse order, so the original bitmaps are
// back in both memory contexts before they are deleted, and the window context goes last.
void CQuorvantView::CopyToClipboard()
{
    if (m_dib.Bitmap() == nullptr)
        return;
    COpenClipboard clipboard(m_hWnd);
    if (!clipboard.IsOpen())
        return;

    CClientDC window(m_hWnd);
    if (window.Get() == nullptr)
        return;
    CMemoryDC source(window.Get());
    CMemoryDC target(window.Get());
    if (source.Get() == nullptr || target.Get() == nullptr)
        return;
    const int width = m_dib.Width();
    const int height = m_dib.Height();
    CBitmapObject copy(::CreateCompatibleBitmap(window.Get(), width, height));
    if (copy.Get() == nullptr)
        return;

    CSelection frameInSource(source.Get(), m_dib.Bitmap());
    CSelection copyInTarget(target.Get(), copy.Get());
    if (!frameInSource.Selected() || !copyInTarget.Selected())
        return;
    ::BitBlt(target.Get(), 0, 0, width, height, source.Get(), 0, 0, SRCCOPY);

    ::EmptyClipboard();
    if (::SetClipboardData(CF_BITMAP, copy.Get()) != nullptr)
        copy.Detach();
    clipboard.Close();
}
