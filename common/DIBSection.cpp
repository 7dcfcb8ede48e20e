#include "DIBSection.h"

#include <string.h>

namespace {

LONGLONG RowStride(int width, int bitCount)
{
    return ((static_cast<LONGLONG>(bitCount) * width + 31) >> 5) * 4;
}

} // namespace

CDIBSection::CDIBSection() : m_hBitmap(NULL), m_bmi(), m_pBits(NULL), m_nUsage(DIB_RGB_COLORS), m_nColors(0)
{
}

CDIBSection::~CDIBSection()
{
    Clear();
}

void CDIBSection::Clear()
{
    if (m_hBitmap != NULL) {
        DeleteObject(m_hBitmap);
        m_hBitmap = NULL;
    }
    m_pBits = NULL;
    memset(&m_bmi, 0, sizeof(m_bmi));
    m_nUsage = DIB_RGB_COLORS;
    m_nColors = 0;
}

LONGLONG CDIBSection::ImageSize(int width, int height, int bitCount)
{
    const LONGLONG size = RowStride(width, bitCount) * height;
    return (size < -static_cast<LONGLONG>(MAXLONG) - 1 || size > MAXLONG) ? -1 : size;
}

UINT CDIBSection::GetColorCount(WORD bitCount, DWORD compression, DWORD colorsUsed)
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
    return (colorsUsed != 0 && colorsUsed <= maximum) ? colorsUsed : maximum;
}

BOOL CDIBSection::Create(int width, int height, int bitCount)
{
    Clear();
    memset(&m_bmi, 0, sizeof(m_bmi));
    BITMAPINFOHEADER& h = m_bmi.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(RowStride(width, bitCount) * height);
    h.biClrUsed = (bitCount <= 8) ? (1u << bitCount) : 0;
    m_nColors = h.biClrUsed;

    void* bits = NULL;
    m_hBitmap = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &bits, NULL, 0);
    m_pBits = m_hBitmap ? static_cast<BYTE*>(bits) : NULL;
    return m_hBitmap != NULL;
}

BOOL CDIBSection::CreateFromInfo(const BITMAPINFO* info, const void* bits, size_t cbBits)
{
    Clear();
    if (info == NULL)
        return FALSE;

    const BITMAPINFOHEADER& src = info->bmiHeader;
    m_nColors = GetColorCount(src.biBitCount, src.biCompression, src.biClrUsed);
    memcpy(&m_bmi, info, sizeof(BITMAPINFOHEADER) + 4 * m_nColors);

    // The copy below trusts the header, so a header that cannot describe its own pixels is
    // refused before any section is made: the section must hold biSizeImage bytes and the
    // source must provide them.
    BITMAPINFOHEADER& h = m_bmi.bmiHeader;
    const LONGLONG stride = RowStride(h.biWidth, h.biBitCount);
    const LONGLONG sectionBytes = stride * (h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight);
    const LONGLONG wanted = (h.biSizeImage != 0) ? static_cast<LONGLONG>(h.biSizeImage) : stride * h.biHeight;
    if (stride <= 0 || sectionBytes > MAXLONG || wanted <= 0 || wanted > sectionBytes ||
        (bits != NULL && static_cast<ULONGLONG>(wanted) > cbBits)) {
        Clear();
        return FALSE;
    }

    void* sectionBits = NULL;
    m_hBitmap = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &sectionBits, NULL, 0);
    if (m_hBitmap == NULL) {
        Clear();
        return FALSE;
    }
    m_pBits = static_cast<BYTE*>(sectionBits);

    if (h.biSizeImage == 0)
        h.biSizeImage = static_cast<DWORD>(wanted);

#ifndef _WIN32_WCE
    GdiFlush(); // GDI must be done with the section before its memory is written
#endif
    if (bits != NULL)
        memcpy(m_pBits, bits, h.biSizeImage);
    return TRUE;
}
