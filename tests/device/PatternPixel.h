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
