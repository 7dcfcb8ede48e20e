// Every structure the DLL hands the handheld's system by pointer has the layout that system
// reads. Nothing here makes code: it only fails to compile when one of them is laid out
// otherwise by the headers and flags this DLL is built with.
#include <windows.h>

#include "CeStructLayout.h"

namespace {

// CreateDIBSection, for the capture bitmap.
QV_CE_BITMAPINFOHEADER_LAYOUT(BITMAPINFOHEADER);
QV_CE_RGBQUAD_LAYOUT(RGBQUAD);
QV_CE_BITMAPINFO_LAYOUT(BITMAPINFO);

// GetObjectW, for the capture bitmap's memory.
QV_CE_BITMAP_LAYOUT(BITMAP);
QV_CE_DIBSECTION_LAYOUT(DIBSECTION);

// SendInput, for each input record.
QV_CE_INPUT_LAYOUT(INPUT);
QV_CE_MOUSEINPUT_LAYOUT(MOUSEINPUT);
QV_CE_KEYBDINPUT_LAYOUT(KEYBDINPUT);

} // namespace
