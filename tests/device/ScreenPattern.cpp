/*
 * Paints a computed pattern over the whole screen and checks captured frames against the same
 * arithmetic. The constructor fills a pixel array, creates the window and pumps messages until it
 * has had time to paint; Proc copies the array to the screen on each WM_PAINT. CompareWithPattern
 * doesn't read that array: it recomputes each expected 16-bit value, so it works on a payload
 * alone. The pixel array is stored top-down and the payload bottom-up, and each side handles its
 * own order.
 */
#include "ScreenPattern.h"

#include <cstring>

#include "Protocol.h"

namespace {

const wchar_t kClassName[] = L"QuorvantDeviceTestPattern";

} // namespace

PatternWindow::PatternWindow()
{
    m_width = GetSystemMetrics(SM_CXSCREEN);
    m_height = GetSystemMetrics(SM_CYSCREEN);
    m_pixels.resize(static_cast<size_t>(m_width) * m_height);
    // The array must be complete before the window exists, because showing and updating the window
    // below can already paint from it.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            // 8-bit components whose low three bits are zero survive the 5-bit reduction exactly.
            const uint32_t r = PatternComponent5(x, y, 0) << 3, g = PatternComponent5(x, y, 1) << 3,
                           b = PatternComponent5(x, y, 2) << 3;
            // Packed as 0x00RRGGBB, the layout of a 32-bit BI_RGB pixel. At x = 33, y = 2 the
            // components are 1, 2 and 3, shifted to 8, 16 and 24, which gives 0x081018.
            m_pixels[static_cast<size_t>(y) * m_width + x] = (r << 16) | (g << 8) | b;
        }

    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    wc.hCursor = nullptr;
    RegisterClassW(&wc); // fails harmlessly when already registered
    // Passing this as the creation parameter lets Proc find the object from WM_NCCREATE on, before
    // this call returns and m_window is set.
    m_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                               m_width, m_height, nullptr, nullptr, wc.hInstance, this);
    if (m_window != nullptr) {
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, m_width, m_height, SWP_SHOWWINDOW);
        UpdateWindow(m_window);
        Pump(200);
    }
}

PatternWindow::~PatternWindow()
{
    // Done in the destructor body, while the members Proc may use are still alive.
    if (m_window != nullptr)
        DestroyWindow(m_window);
    Pump(50);
}

void PatternWindow::Pump(DWORD forMs)
{
    const DWORD start = GetTickCount();
    // The body runs at least once, so even a time of 0 drains the queue.
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < forMs);
}

LRESULT CALLBACK PatternWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<PatternWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Nonzero tells Windows the background is dealt with, so no blank fill shows before the
    // pattern is painted.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT && self != nullptr) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = self->m_width;
        // The negative height matches the row order of m_pixels; a positive one would show the
        // pattern upside down.
        bi.bmiHeader.biHeight = -self->m_height; // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, self->m_width, self->m_height, 0, 0, 0, self->m_height, self->m_pixels.data(),
                          &bi, DIB_RGB_COLORS);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string CompareWithPattern(const std::vector<uint8_t>& payload, int width, int height)
{
    const int stride = ((width * 16 + 31) / 32) * 4;
    const size_t need = FRAME_INFO_SIZE + static_cast<size_t>(stride) * height;
    // An exact size match is what keeps the reads in the loops below within the payload.
    if (payload.size() != need)
        return "payload has " + std::to_string(payload.size()) + " bytes, expected " + std::to_string(need);
    std::string first;
    long differing = 0;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row; // rows are stored bottom-up
        const uint8_t* line = payload.data() + FRAME_INFO_SIZE + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x) {
            uint16_t got;
            std::memcpy(&got, line + 2 * x, 2);
            if (got != PatternPixel(x, y)) {
                // The text is made for the first mismatch, in stored order from the bottom line
                // up, while the count goes on over the whole frame.
                if (differing++ == 0) {
                    char text[96];
                    wsprintfA(text, "pixel %d,%d is 0x%04x, expected 0x%04x", x, y, got, PatternPixel(x, y));
                    first = text;
                }
            }
        }
    }
    return differing == 0 ? std::string() : first + " (" + std::to_string(differing) + " pixels differ)";
}
