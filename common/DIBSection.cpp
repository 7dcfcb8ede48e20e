#include "DIBSection.h"

#include <string.h>

#include "ImageHeader.h"

namespace {

template <class T>
void SwapValues(T& a, T& b)
{
    T held = a;
    a = b;
    b = held;
}

// The bytes of pixel memory GDI really gave a section (its row size times its rows), or 0 when
// it reports none. The header the section was made from is not trusted for this: GDI reads a
// header by its own rules.
DWORD SectionMemoryBytes(HBITMAP bitmap)
{
    DIBSECTION section;
    memset(&section, 0, sizeof(section));
    if (::GetObjectW(bitmap, sizeof(section), &section) != static_cast<int>(sizeof(section)) ||
        section.dsBm.bmBits == NULL || section.dsBm.bmWidthBytes <= 0)
        return 0;
    const LONG rows = section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight;
    const ULONGLONG bytes = static_cast<ULONGLONG>(section.dsBm.bmWidthBytes) * static_cast<ULONGLONG>(rows);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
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
        ::DeleteObject(m_hBitmap);
        m_hBitmap = NULL;
    }
    m_pBits = NULL;
    memset(&m_bmi, 0, sizeof(m_bmi));
    m_nUsage = DIB_RGB_COLORS;
    m_nColors = 0;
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

BOOL CDIBSection::MakeSection(DWORD imageBytes)
{
    void* bits = NULL;
    m_hBitmap = ::CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &bits, NULL, 0);
    if (m_hBitmap != NULL && (bits == NULL || SectionMemoryBytes(m_hBitmap) < imageBytes)) {
        ::DeleteObject(m_hBitmap);
        m_hBitmap = NULL;
    }
    m_pBits = (m_hBitmap != NULL) ? static_cast<BYTE*>(bits) : NULL;
    return m_hBitmap != NULL;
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
    h.biSizeImage = SectionBytes(width, height, h.biBitCount);
    h.biClrUsed = (bitCount >= 0 && bitCount <= 8) ? (1u << bitCount) : 0;
    m_nColors = h.biClrUsed;

    // The capture copies biSizeImage bytes out of the section, so that many must be in it.
    const DWORD image = HeaderImageBytes(h);
    if (image == 0)
        return FALSE;
    return MakeSection(image);
}

BOOL CDIBSection::CreateFromInfo(const BITMAPINFO* info, const void* bits, size_t cbBits)
{
    Clear();
    if (info == NULL)
        return FALSE;

    // The copy below is bounded by what was checked here and by what GDI made, never by the
    // header alone.
    const BITMAPINFOHEADER& src = info->bmiHeader;
    const DWORD image = HeaderImageBytes(src);
    if (image == 0 || (bits != NULL && image > cbBits))
        return FALSE;

    m_nColors = GetColorCount(src.biBitCount, src.biCompression, src.biClrUsed);
    memcpy(&m_bmi, info, sizeof(BITMAPINFOHEADER) + 4 * m_nColors);
    if (!MakeSection(image)) {
        Clear();
        return FALSE;
    }
    m_bmi.bmiHeader.biSizeImage = image;

#ifndef _WIN32_WCE
    ::GdiFlush(); // GDI must be done with the section before its memory is written
#endif
    if (bits != NULL)
        memcpy(m_pBits, bits, image);
    return TRUE;
}

void CDIBSection::Swap(CDIBSection& other)
{
    SwapValues(m_hBitmap, other.m_hBitmap);
    SwapValues(m_bmi, other.m_bmi);
    SwapValues(m_pBits, other.m_pBits);
    SwapValues(m_nUsage, other.m_nUsage);
    SwapValues(m_nColors, other.m_nColors);
}
