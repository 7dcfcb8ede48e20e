/*
 * Keeps the arithmetic apart from the window calls: CentreOverOwner gathers the screen rectangles,
 * CentredPosition turns them into a corner, and the window is moved there.
 */
#include "WindowCentring.h"

POINT CentredPosition(const RECT& rcWindow, const RECT& rcCentre, const RECT& rcWorkArea)
{
    const int cx = rcWindow.right - rcWindow.left;
    const int cy = rcWindow.bottom - rcWindow.top;
    // Integer division truncates toward zero, also for negative coordinates.
    int x = (rcCentre.left + rcCentre.right) / 2 - cx / 2;
    int y = (rcCentre.top + rcCentre.bottom) / 2 - cy / 2;
    // With a centre rectangle from 900 to 1100, a window 300 wide and a work area ending at 1024,
    // x starts at 850; the right edge would be 1150, so x becomes 724.
    if (x < rcWorkArea.left)
        x = rcWorkArea.left;
    else if (x + cx > rcWorkArea.right)
        x = rcWorkArea.right - cx;
    if (y < rcWorkArea.top)
        y = rcWorkArea.top;
    else if (y + cy > rcWorkArea.bottom)
        y = rcWorkArea.bottom - cy;
    return {x, y};
}

void CentreOverOwner(HWND hWnd)
{
    RECT rcWindow = {};
    ::GetWindowRect(hWnd, &rcWindow);

    // For a top-level popup such as a dialog, GetParent returns the owner.
    HWND hWndOwner = ::GetParent(hWnd);
    if (hWndOwner != nullptr) {
        const LONG style = ::GetWindowLongW(hWndOwner, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE))
            hWndOwner = nullptr;
    }

    RECT rcWorkArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWorkArea, 0);
    // The work area stands in as the centre unless a usable owner replaces it.
    RECT rcCentre = rcWorkArea;
    if (hWndOwner != nullptr)
        ::GetWindowRect(hWndOwner, &rcCentre);

    const POINT pt = CentredPosition(rcWindow, rcCentre, rcWorkArea);
    ::SetWindowPos(hWnd, nullptr, pt.x, pt.y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
