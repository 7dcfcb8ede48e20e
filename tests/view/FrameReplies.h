// Frame payloads and replies as the device sends them, for feeding a view over a stream.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Protocol.h"
#include "ScriptedStream.h"

// 16-bit 555 colour of a frame pixel; a pattern that differs between neighbouring pixels.
inline uint16_t PatternPixel(int x, int y, int seed = 0)
{
    const int r = (x + seed) & 31, g = (y * 3 + seed) & 31, b = ((x ^ y) + seed) & 31;
    return static_cast<uint16_t>((r << 10) | (g << 5) | b);
}

// A FramePayload: the 1064-byte info block, then bottom-up 16-bit rows.
inline std::vector<uint8_t> MakePayload(int width, int height, int seed = 0)
{
    const int stride = ((width * 16 + 31) / 32) * 4;
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + static_cast<size_t>(stride) * height, 0);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    std::memcpy(payload.data(), &h, sizeof(h));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = payload.data() + FRAME_INFO_SIZE + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint16_t px = PatternPixel(x, y, seed);
            std::memcpy(row + 2 * x, &px, 2);
        }
    }
    return payload;
}

inline BITMAPINFOHEADER& HeaderOf(std::vector<uint8_t>& payload)
{
    return *reinterpret_cast<BITMAPINFOHEADER*>(payload.data());
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, data.data(), static_cast<uLong>(data.size()));
    out.resize(n);
    return out;
}

// The three header words and the bytes behind them, exactly as given.
inline void PushRawReply(ScriptedStream& s, uint32_t tag, uint32_t cbCompressed, uint32_t cbPayload,
                         const std::vector<uint8_t>& bytes = {})
{
    s.PushWord(tag);
    s.PushWord(cbCompressed);
    s.PushWord(cbPayload);
    if (!bytes.empty())
        s.Push(bytes.data(), bytes.size());
}

// A well-formed reply carrying this payload.
inline void PushReply(ScriptedStream& s, const std::vector<uint8_t>& payload)
{
    const std::vector<uint8_t> z = Compress(payload);
    PushRawReply(s, CMD_SCREEN, static_cast<uint32_t>(z.size()), static_cast<uint32_t>(payload.size()), z);
}

inline void PushFrame(ScriptedStream& s, int width, int height, int seed = 0)
{
    PushReply(s, MakePayload(width, height, seed));
}
