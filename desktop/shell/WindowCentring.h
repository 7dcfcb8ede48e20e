// Placing a window centred over another one, kept inside the desktop's work area.
#pragma once

#include <windows.h>

// Top-left corner for a window of rcWindow's size centred over rcCentre, pulled back into
// rcWorkArea where it would stick out (left and top edges win over right and bottom).
POINT CentredPosition(const RECT& rcWindow, const RECT& rcCentre, const RECT& rcWorkArea);

// Centres hWnd over its owner, or over the work area when it has no owner or the owner is
// hidden or minimised. Moves it without changing its size, z-order or activation.
void CentreOverOwner(HWND hWnd);
