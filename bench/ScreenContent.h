// The three kinds of handheld screen the benchmark captures: they span the range of what
// zlib sees, from a screen of flat colour and text to one that hardly compresses at all.
#pragma once

#include <windows.h>

namespace bench {

enum class ScreenKind { Ui, Photo, Blank };

const wchar_t* ScreenKindName(ScreenKind kind);
bool ParseScreenKind(const wchar_t* text, ScreenKind* kind);

// Draws a whole screen of the kind into dc, covering (0, 0) to (width, height). The same
// kind and size always give the same picture, so runs can be compared.
void PaintScreenContent(HDC dc, int width, int height, ScreenKind kind);

} // namespace bench
