// The platform's own costs on the road of one frame, measured alone: what remains when every
// line of our code is taken away. The whole fetch is judged against their sum.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace bench {

// Milliseconds per run of BitBlt from the screen (GetWindowDC(null)) into a 16-bit DIB
// section of the screen's size. The contexts are made once, outside the timing. Empty when
// the section or a context cannot be had.
std::vector<double> MeasureScreenBlit(int runs);

// Milliseconds per BitBlt of a 16-bit section of width x height from a memory context into
// the window's client context: the blit that paints the view.
std::vector<double> MeasurePaintBlit(HWND window, int width, int height, int runs);

// zlib one-shot compress of payload at the default level, and uncompress of its result.
// Both empty when compress fails.
struct ZlibFloors {
    std::vector<double> compressMs;
    std::vector<double> uncompressMs;
    uint32_t compressedBytes = 0;
};
ZlibFloors MeasureZlib(const std::vector<uint8_t>& payload, int runs);

} // namespace bench
