// The layout the handheld's system expects of each structure the DLL hands it by pointer: 32-bit
// Windows CE on ARM, where every field is at most a 32-bit word and aligned to its size, so the
// offsets follow from the field types alone. A structure that the build's headers or flags lay
// out otherwise (a widened field, a 64-bit pointer-sized one, other packing) does not compile.
//
//   QV_CE_BITMAPINFOHEADER_LAYOUT(BITMAPINFOHEADER);   one check per size and field
//
// Each takes the type as a plain name, so that a test can apply the same checks to a copy of
// the structure with a field of the wrong width.
// The tables here are laid out by hand.
// clang-format off
#pragma once

#include <stddef.h>

#include "CompileCheck.h"

// The field's offset and its width in bytes.
#define QV_CE_FIELD(type, field, offset, bytes) \
    QV_COMPILE_CHECK(offsetof(type, field) == (offset) && sizeof(static_cast<type*>(0)->field) == (bytes), \
                     type##_##field)
#define QV_CE_SIZE(type, bytes) QV_COMPILE_CHECK(sizeof(type) == (bytes), type##_size)

// CreateDIBSection's header (and GetObjectW's dsBmih), 40 bytes.
#define QV_CE_BITMAPINFOHEADER_LAYOUT(T) \
    QV_CE_SIZE(T, 40); \
    QV_CE_FIELD(T, biSize, 0, 4); QV_CE_FIELD(T, biWidth, 4, 4); QV_CE_FIELD(T, biHeight, 8, 4); \
    QV_CE_FIELD(T, biPlanes, 12, 2); QV_CE_FIELD(T, biBitCount, 14, 2); QV_CE_FIELD(T, biCompression, 16, 4); \
    QV_CE_FIELD(T, biSizeImage, 20, 4); QV_CE_FIELD(T, biXPelsPerMeter, 24, 4); \
    QV_CE_FIELD(T, biYPelsPerMeter, 28, 4); QV_CE_FIELD(T, biClrUsed, 32, 4); QV_CE_FIELD(T, biClrImportant, 36, 4)

// One colour table entry, 4 bytes.
#define QV_CE_RGBQUAD_LAYOUT(T) \
    QV_CE_SIZE(T, 4); \
    QV_CE_FIELD(T, rgbBlue, 0, 1); QV_CE_FIELD(T, rgbGreen, 1, 1); QV_CE_FIELD(T, rgbRed, 2, 1); \
    QV_CE_FIELD(T, rgbReserved, 3, 1)

// What CreateDIBSection reads: the header and the colour table behind it, 44 bytes.
#define QV_CE_BITMAPINFO_LAYOUT(T) \
    QV_CE_SIZE(T, 44); \
    QV_CE_FIELD(T, bmiHeader, 0, 40); QV_CE_FIELD(T, bmiColors, 40, 4)

// The bitmap part of what GetObjectW fills, 24 bytes.
#define QV_CE_BITMAP_LAYOUT(T) \
    QV_CE_SIZE(T, 24); \
    QV_CE_FIELD(T, bmType, 0, 4); QV_CE_FIELD(T, bmWidth, 4, 4); QV_CE_FIELD(T, bmHeight, 8, 4); \
    QV_CE_FIELD(T, bmWidthBytes, 12, 4); QV_CE_FIELD(T, bmPlanes, 16, 2); QV_CE_FIELD(T, bmBitsPixel, 18, 2); \
    QV_CE_FIELD(T, bmBits, 20, 4)

// What GetObjectW fills for a DIB section, 84 bytes: the DLL asks for it whole and checks the
// size it answers.
#define QV_CE_DIBSECTION_LAYOUT(T) \
    QV_CE_SIZE(T, 84); \
    QV_CE_FIELD(T, dsBm, 0, 24); QV_CE_FIELD(T, dsBmih, 24, 40); QV_CE_FIELD(T, dsBitfields, 64, 12); \
    QV_CE_FIELD(T, dshSection, 76, 4); QV_CE_FIELD(T, dsOffset, 80, 4)

// SendInput's record: the type word and the union of the mouse and keyboard events, 28 bytes,
// which is also the record on the wire.
#define QV_CE_INPUT_LAYOUT(T) \
    QV_CE_SIZE(T, 28); \
    QV_CE_FIELD(T, type, 0, 4); QV_CE_FIELD(T, mi, 4, 24); QV_CE_FIELD(T, ki, 4, 16)

#define QV_CE_MOUSEINPUT_LAYOUT(T) \
    QV_CE_SIZE(T, 24); \
    QV_CE_FIELD(T, dx, 0, 4); QV_CE_FIELD(T, dy, 4, 4); QV_CE_FIELD(T, mouseData, 8, 4); \
    QV_CE_FIELD(T, dwFlags, 12, 4); QV_CE_FIELD(T, time, 16, 4); QV_CE_FIELD(T, dwExtraInfo, 20, 4)

#define QV_CE_KEYBDINPUT_LAYOUT(T) \
    QV_CE_SIZE(T, 16); \
    QV_CE_FIELD(T, wVk, 0, 2); QV_CE_FIELD(T, wScan, 2, 2); QV_CE_FIELD(T, dwFlags, 4, 4); \
    QV_CE_FIELD(T, time, 8, 4); QV_CE_FIELD(T, dwExtraInfo, 12, 4)

// clang-format on
