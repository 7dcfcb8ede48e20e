/*
 * Works out how many colour-table entries follow a bitmap header.
 */
#include "DIBSection.h"

UINT DIBInfo::GetColorCount(WORD bitCount, DWORD compression, DWORD colorsUsed)
{
    UINT maximum = 0;
    switch (bitCount) {
    case 1: maximum = 2; break;
    case 4: maximum = 16; break;
    case 8: maximum = 256; break;
    case 16:
    case 32: maximum = (compression == BI_BITFIELDS) ? 3 : 0; break;
    default: maximum = 0; break;
    }
    // At 8 bits, 16 used colours give 16, while 0 or 300 give 256.
    return (colorsUsed != 0 && colorsUsed <= maximum) ? colorsUsed : maximum;
}
