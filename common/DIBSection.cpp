#include "DIBSection.h"

#include <cstring>

namespace {

int64_t RowStride(int width, int bitCount)
{
    return ((static_cast<int64_t>(bitCount) * width + 31) >> 5) * 4;
}

} // namespace

CDIBSection::CDIBSection() : m_hBitmap(nullptr), m_bmi(), m_pBits(nullptr), m_nUsage(DIB_RGB_COLORS), m_nColors(0)
{
}

CDIBSection::~CDIBSection()
{
    Clear();
}

void CDIBSection::Clear()
{
    if (m_hBitmap != nullptr) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
    m_pBits = nullptr;
    std::memset(&m_bmi, 0, sizeof(m_bmi));
    m_nUsage = DIB_RGB_COLORS;
    m_nColors = 0;
}

int64_t CDIBSection::ImageSize(int width, int height, int bitCount)
{
    const int64_t size = RowStride(width, bitCount) * height;
    return (size < INT32_MIN || size > INT32_MAX) ? -1 : size;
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
    std::memset(&m_bmi, 0, sizeof(m_bmi));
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

    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &bits, nullptr, 0);
    m_pBits = m_hBitmap ? static_cast<BYTE*>(bits) : nullptr;
    return m_hBitmap != nullptr;
}

BOOL CDIBSection::CreateFromInfo(const BITMAPINFO* info, const void* bits, size_t cbBits)
{
    Clear();
    if (info == nullptr)
        return FALSE;

    const BITMAPINFOHEADER& src = info->bmiHeader;
    m_nColors = GetColorCount(src.biBitCount, src.biCompression, src.biClrUsed);
    std::memcpy(&m_bmi, info, sizeof(BITMAPINFOHEADER) + 4 * m_nColors);

    // The copy below trusts the header, so a header that cannot describe its own pixels is
    // refused before any section is made: the section must hold biSizeImage bytes and the
    // source must provide them.
    BITMAPINFOHEADER& h = m_bmi.bmiHeader;
    const int64_t stride = RowStride(h.biWidth, h.biBitCount);
    const int64_t sectionBytes = stride * (h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    const int64_t wanted = (h.biSizeImage != 0) ? static_cast<int64_t>(h.biSizeImage) : stride * h.biHeight;
    if (stride <= 0 || sectionBytes > INT32_MAX || wanted <= 0 || wanted > sectionBytes ||
        (bits != nullptr && static_cast<uint64_t>(wanted) > cbBits)) {
        Clear();
        return FALSE;
    }

    void* sectionBits = nullptr;
    m_hBitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &sectionBits, nullptr, 0);
    if (m_hBitmap == nullptr) {
        Clear();
        return FALSE;
    }
    m_pBits = static_cast<BYTE*>(sectionBits);

    if (h.biSizeImage == 0)
        h.biSizeImage = static_cast<DWORD>(wanted);

#ifndef _WIN32_WCE
    GdiFlush(); // GDI must be done with the section before its memory is written
#endif
    if (bits != nullptr)
        std::memcpy(m_pBits, bits, h.biSizeImage);
    return TRUE;
}
