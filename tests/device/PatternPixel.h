// The test pattern's pixels, as plain arithmetic: the emulated handheld's pattern window paints
// them, and the ARM DLL's loader serves them as its screen, so both builds see the same screen.
#pragma once

#include <cstdint>

// One 5-bit component (0 red, 1 green, 2 blue) of the pattern at x, y.
inline uint32_t PatternComponent5(int x, int y, int which)
{
    switch (which) {
    case 0: return static_cast<uint32_t>(x) & 31;                            // red
    case 1: return static_cast<uint32_t>(y) & 31;                            // green
    default: return static_cast<uint32_t>((x >> 5) * 3 + (y >> 5) * 7) & 31; // blue
    }
}

// The 16-bit BI_RGB value (5 bits each of red, green, blue) of the pattern at x, y. Red and
// green follow x and y so that a shifted, flipped or mis-strided frame shows up at once.
inline uint16_t PatternPixel(int x, int y)
{
    return static_cast<uint16_t>((PatternComponent5(x, y, 0) << 10) | (PatternComponent5(x, y, 1) << 5) |
                                 PatternComponent5(x, y, 2));
}

// A screen that does not compress: every pixel a 16-bit hash of its place, all 16 bits used.
// (A capture into a 5-5-5 bitmap never sets the top bit, and 15 random bits of 16 still
// compress by a little, so only a screen stood in for gives zlib's stored blocks.)
inline uint16_t NoisePixel(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<uint16_t>(h);
}
