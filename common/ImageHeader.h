// What a bitmap info header from the other end may describe, checked before GDI or a copy sees
// it. Pure arithmetic on the header's fields, so it can be tested without GDI.
#pragma once

#include <windows.h>

// Bytes of a DIB section of this size and depth: rows rounded up to whole DWORDs, times the
// height. 0 when width or height is not positive or the size does not fit in 31 bits.
DWORD SectionBytes(LONG width, LONG height, WORD bitCount);

// Bytes of pixel data the header describes: its whole section. 0 (refused) unless the header
// is a plain 40-byte BITMAPINFOHEADER of an uncompressed, bottom-up image with one plane and a
// depth GDI makes sections of, whose biSizeImage is 0 or exactly that section. biSizeImage is
// only checked, never taken as the count of pixels, so no header describes a section larger
// than its pixels. Top-down images are refused: the device always sends bottom-up frames.
DWORD HeaderImageBytes(const BITMAPINFOHEADER& header);
