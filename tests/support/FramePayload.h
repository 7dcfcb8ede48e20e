// Frame payloads as the device lays them out, for tests that play the device's side: the
// 1064-byte info block of a 16-bit BI_RGB header, then the rows bottom-up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Protocol.h"

using PixelFn = std::function<uint16_t(int x, int y)>;

// A plain 40-byte header with one plane and the rest zero.
inline BITMAPINFOHEADER PlainHeader(LONG width, LONG height, WORD bitCount, DWORD sizeImage = 0,
                                    DWORD compression = BI_RGB)
{
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = compression;
    h.biSizeImage = sizeImage;
    return h;
}

inline std::vector<uint8_t> BuildFramePayload(int width, int height, const PixelFn& pixel)
{
    const int stride = ((width * 16 + 31) / 32) * 4;
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + static_cast<size_t>(stride) * height, 0);
    const BITMAPINFOHEADER h = PlainHeader(width, height, 16, static_cast<DWORD>(stride * height));
    std::memcpy(payload.data(), &h, sizeof(h));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = payload.data() + FRAME_INFO_SIZE + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint16_t v = pixel(x, y);
            std::memcpy(row + 2 * x, &v, 2);
        }
    }
    return payload;
}
