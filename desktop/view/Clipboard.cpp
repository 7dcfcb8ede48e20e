// Edit > Copy: the last frame, whole and at full size, onto the clipboard as a bitmap in the
// display's format. The clipboard owns that bitmap once it has taken it.
#include "GdiGuards.h"
#include "QuorvantView.h"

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

// A window's device context, released with the guard.
class CWindowDC {
public:
    explicit CWindowDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(::GetDC(hWnd)) {}
    ~CWindowDC()
    {
        if (m_hDC != nullptr)
            ::ReleaseDC(m_hWnd, m_hDC);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    operator HDC() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// A bitmap that is deleted with the guard unless someone else has taken it over.
class COwnedBitmap {
public:
    explicit COwnedBitmap(HBITMAP hBitmap) : m_hBitmap(hBitmap) {}
    ~COwnedBitmap()
    {
        if (m_hBitmap != nullptr)
            ::DeleteObject(m_hBitmap);
    }
    COwnedBitmap(const COwnedBitmap&) = delete;
    COwnedBitmap& operator=(const COwnedBitmap&) = delete;

    operator HBITMAP() const { return m_hBitmap; }
    void Release() { m_hBitmap = nullptr; }

private:
    HBITMAP m_hBitmap;
};

} // namespace

// The clipboard is opened before any drawing object is made, and the new bitmap is handed
// over while still selected into the target context. A context or bitmap that cannot be made
// leaves the clipboard as it was. Guards end in reverse order, so the original bitmaps are
// back in both memory contexts before they are deleted, and the window context goes last.
void CQuorvantView::CopyToClipboard()
{
    if (m_dib.m_hBitmap == nullptr)
        return;
    COpenClipboard clipboard(m_hWnd);
    if (!clipboard.IsOpen())
        return;

    CWindowDC window(m_hWnd);
    if (static_cast<HDC>(window) == nullptr)
        return;
    CMemoryDC source(window);
    CMemoryDC target(window);
    if (source.m_hDC == nullptr || target.m_hDC == nullptr)
        return;
    const int width = m_dib.Width();
    const int height = m_dib.Height();
    COwnedBitmap copy(::CreateCompatibleBitmap(window, width, height));
    if (static_cast<HBITMAP>(copy) == nullptr)
        return;

    CSelectObject frameInSource(source, m_dib.m_hBitmap);
    CSelectObject copyInTarget(target, copy);
    if (!frameInSource.Selected() || !copyInTarget.Selected())
        return;
    ::BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);

    ::EmptyClipboard();
    if (::SetClipboardData(CF_BITMAP, copy) != nullptr)
        copy.Release();
    clipboard.Close();
}
