// A topmost window that covers the whole (virtual) screen and shows one kind of content,
// painted once into a bitmap and blitted on every WM_PAINT.
#pragma once

#include <windows.h>

#include "ResourceGuards.h"
#include "ScreenContent.h"

namespace bench {

class ContentWindow {
public:
    ContentWindow() = default;
    ~ContentWindow();
    ContentWindow(const ContentWindow&) = delete;
    ContentWindow& operator=(const ContentWindow&) = delete;

    // Covers the screen as GetSystemMetrics reports it; false when the window cannot be made.
    bool Create(ScreenKind kind);
    HWND hwnd() const { return m_hwnd; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    HWND m_hwnd = nullptr;
    CBitmapObject m_picture;
    int m_width = 0;
    int m_height = 0;
};

} // namespace bench
