/*
 * Works out how many pixel bytes a bitmap header stands for, and answers 0 for a header it
 * refuses. HeaderImageBytes filters the format first, then compares the size from SectionBytes
 * with the one the header states.
 */
#include "ImageHeader.h"

namespace {

const ULONGLONG MAX_SECTION_BYTES = 0x7FFFFFFF;

bool IsSectionDepth(WORD bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

} // namespace

DWORD SectionBytes(LONG width, LONG height, WORD bitCount)
{
    if (width <= 0 || height <= 0 || bitCount == 0)
        return 0;
    // Three pixels at 24 bits are 72 bits: (72 + 31) >> 5 is 3 DWORDs, so 12 bytes.
    const ULONGLONG stride = ((static_cast<ULONGLONG>(bitCount) * static_cast<ULONGLONG>(width) + 31) >> 5) * 4;
    if (stride > MAX_SECTION_BYTES)
        return 0;
    // Both factors are below 2^31, so the 64-bit product cannot overflow before it is checked.
    const ULONGLONG size = stride * static_cast<ULONGLONG>(height);
    return size > MAX_SECTION_BYTES ? 0 : static_cast<DWORD>(size);
}

DWORD HeaderImageBytes(const BITMAPINFOHEADER& header)
{
    const WORD bits = header.biBitCount;
    const bool plain = header.biSize == sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 && IsSectionDepth(bits);
    const bool uncompressed = header.biCompression == BI_RGB ||
                              (header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32));
    if (!plain || !uncompressed)
        return 0;
    const DWORD section = SectionBytes(header.biWidth, header.biHeight, bits);
    if (section == 0 || (header.biSizeImage != 0 && header.biSizeImage != section))
        return 0;
    return section;
}
