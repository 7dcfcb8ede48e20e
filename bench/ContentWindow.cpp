/*
 * Create draws the content once into a bitmap, then opens a popup window whose paint messages copy
 * from that bitmap. The window procedure reaches its object through a pointer stored in the
 * window, so the object must stay at one address while the window lives. It must also be destroyed
 * on the thread that called Create, because DestroyWindow works only there.
 */
#include "ContentWindow.h"

namespace bench {

namespace {
const wchar_t kClassName[] = L"QuorvantBenchScreen";
}

ContentWindow::~ContentWindow()
{
    if (m_hwnd != nullptr)
        DestroyWindow(m_hwnd);
}

bool ContentWindow::Create(ScreenKind kind)
{
    m_width = GetSystemMetrics(SM_CXSCREEN);
    m_height = GetSystemMetrics(SM_CYSCREEN);
    {
        CWindowDC screen(nullptr);
        if (screen.Get() == nullptr)
            return false;
        // Made from the screen context, since a new memory context holds a monochrome bitmap and
        // would yield another one.
        m_picture.Reset(CreateCompatibleBitmap(screen.Get(), m_width, m_height));
        CMemoryDC memory(screen.Get());
        if (m_picture.Get() == nullptr || memory.Get() == nullptr)
            return false;
        CSelection keep(memory.Get(), m_picture.Get());
        PaintScreenContent(memory.Get(), m_width, m_height, kind);
    }

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc); // already registered is fine
    m_hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, m_width,
                             m_height, nullptr, nullptr, wc.hInstance, this);
    if (m_hwnd == nullptr)
        return false;
    // Sends the first WM_PAINT straight to the window procedure, without waiting for a message
    // loop.
    UpdateWindow(m_hwnd);
    return true;
}

void ContentWindow::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    if (dc != nullptr) {
        CMemoryDC memory(dc);
        if (memory.Get() != nullptr) {
            CSelection keep(memory.Get(), m_picture.Get());
            BitBlt(dc, 0, 0, m_width, m_height, memory.Get(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(m_hwnd, &ps);
}

LRESULT CALLBACK ContentWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The first chance to store the object pointer; messages before it find null and get default
    // handling.
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ContentWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    // Claims the background is erased, because Paint covers the whole window and erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        if (self != nullptr) {
            self->Paint();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // Keeps the destructor from destroying a window that is already gone.
        if (self != nullptr)
            self->m_hwnd = nullptr;
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace bench
