// Frame payloads and replies as the device sends them, for feeding a view over a stream.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FramePayload.h"
#include "Protocol.h"
#include "ScriptedStream.h"

// 16-bit 555 colour of a frame pixel; a pattern that differs between neighbouring pixels.
inline uint16_t PatternPixel(int x, int y, int seed = 0)
{
    const int r = (x + seed) & 31, g = (y * 3 + seed) & 31, b = ((x ^ y) + seed) & 31;
    return static_cast<uint16_t>((r << 10) | (g << 5) | b);
}

// A FramePayload of the pattern above.
inline std::vector<uint8_t> MakePayload(int width, int height, int seed = 0)
{
    return BuildFramePayload(width, height, [seed](int x, int y) { return PatternPixel(x, y, seed); });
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
