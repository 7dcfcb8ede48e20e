// Owner of one GDI DIB section and the bitmap info block that describes it. Built into the
// device library (screen capture target) and the viewer (last frame received). Its GDI calls
// go through a Calls object as the owners of ResourceGuards.h do, so that the device library's
// bitmap is made through the same platform table as the rest of its frame.
#pragma once

#include <windows.h>

#include <string.h>

#include "CompileCheck.h"
#include "ImageHeader.h"
#include "Protocol.h"
#include "ResourceGuards.h"

// The part of the holder that does not depend on the calls.
struct DIBInfo {
    union InfoBlock {
        BITMAPINFOHEADER bmiHeader;
        BYTE bytes[FRAME_INFO_SIZE];
    };

    // Number of colour-table entries that follow a header with these values.
    static UINT GetColorCount(WORD bitCount, DWORD compression, DWORD colorsUsed);
};

QV_COMPILE_CHECK(sizeof(DIBInfo::InfoBlock) == FRAME_INFO_SIZE, info_block_is_the_payload_head);

template <class Calls>
class CDIBSectionT {
public:
    explicit CDIBSectionT(const Calls& calls = Calls())
        : m_hBitmap(NULL), m_bmi(), m_pBits(NULL), m_nUsage(DIB_RGB_COLORS), m_nColors(0), m_calls(calls)
    {
    }
    // Not virtual: nothing derives from the holder, and a virtual destructor would pull the
    // C++ runtime's operator delete into the device library.
    ~CDIBSectionT() { Clear(); }

    // Deletes the section, if any, and empties the holder.
    void Clear();

    // A blank bottom-up section of the given size and depth. Non-zero on success; a size or
    // depth the frame header check refuses makes no section.
    BOOL Create(int width, int height, int bitCount);

    // A section from a header block, filled from bits when bits is not null. cbBits is how
    // many bytes may be read at bits. A header the frame header check refuses, a source
    // shorter than the header's image, or a section that GDI made smaller than that image or
    // without pixel memory leaves the holder empty.
    BOOL CreateFromInfo(const BITMAPINFO* info, const void* bits, size_t cbBits);

    // Exchanges what two holders own, so a new section can be made before the shown one goes.
    void Swap(CDIBSectionT& other);

    static UINT GetColorCount(WORD bitCount, DWORD compression, DWORD colorsUsed)
    {
        return DIBInfo::GetColorCount(bitCount, compression, colorsUsed);
    }

    typedef DIBInfo::InfoBlock InfoBlock;

    // The section; null while the holder is empty.
    HBITMAP Bitmap() const { return m_hBitmap; }
    // The whole 1064-byte info block: the header and the colour entries in use, zero beyond.
    const InfoBlock& Info() const { return m_bmi; }
    const BITMAPINFOHEADER& Header() const { return m_bmi.bmiHeader; }
    int Width() const { return m_bmi.bmiHeader.biWidth; }
    int Height() const { return m_bmi.bmiHeader.biHeight; }
    // The section's pixel memory, which the section owns and the capture blits into; null
    // while the holder is empty.
    BYTE* Bits() const { return m_pBits; }
    // The colour-usage argument the section was made with: always DIB_RGB_COLORS.
    UINT Usage() const { return m_nUsage; }
    // The colour-table entries the section uses.
    UINT ColorCount() const { return m_nColors; }

private:
    HBITMAP m_hBitmap;
    InfoBlock m_bmi;
    BYTE* m_pBits;
    UINT m_nUsage;
    UINT m_nColors;

    // Makes the section m_bmi describes and keeps it only when GDI gave it pixel memory of at
    // least imageBytes; otherwise no section is held. The header is left as it is.
    BOOL MakeSection(DWORD imageBytes);

    // The bytes of pixel memory GDI really gave a section (its row size times its rows), or 0
    // when it reports none. The header the section was made from is not trusted for this: GDI
    // reads a header by its own rules.
    DWORD SectionMemoryBytes(HBITMAP bitmap) const;

    template <class T>
    static void SwapValues(T& a, T& b)
    {
        T held = a;
        a = b;
        b = held;
    }

    CDIBSectionT(const CDIBSectionT&);
    CDIBSectionT& operator=(const CDIBSectionT&);

    Calls m_calls;
};

// The viewer's holder, with the plain system calls.
typedef CDIBSectionT<CSystemCalls> CDIBSection;

template <class Calls>
void CDIBSectionT<Calls>::Clear()
{
    if (m_hBitmap != NULL) {
        m_calls.DeleteObject(m_hBitmap);
        m_hBitmap = NULL;
    }
    m_pBits = NULL;
    memset(&m_bmi, 0, sizeof(m_bmi));
    m_nUsage = DIB_RGB_COLORS;
    m_nColors = 0;
}

template <class Calls>
DWORD CDIBSectionT<Calls>::SectionMemoryBytes(HBITMAP bitmap) const
{
    DIBSECTION section;
    memset(&section, 0, sizeof(section));
    if (m_calls.GetObjectW(bitmap, sizeof(section), &section) != static_cast<int>(sizeof(section)) ||
        section.dsBm.bmBits == NULL || section.dsBm.bmWidthBytes <= 0)
        return 0;
    const LONG rows = section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight;
    const ULONGLONG bytes = static_cast<ULONGLONG>(section.dsBm.bmWidthBytes) * static_cast<ULONGLONG>(rows);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

template <class Calls>
BOOL CDIBSectionT<Calls>::MakeSection(DWORD imageBytes)
{
    void* bits = NULL;
    m_hBitmap = m_calls.CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&m_bmi), m_nUsage, &bits, NULL, 0);
    if (m_hBitmap != NULL && (bits == NULL || SectionMemoryBytes(m_hBitmap) < imageBytes)) {
        m_calls.DeleteObject(m_hBitmap);
        m_hBitmap = NULL;
    }
    m_pBits = (m_hBitmap != NULL) ? static_cast<BYTE*>(bits) : NULL;
    return m_hBitmap != NULL;
}

template <class Calls>
BOOL CDIBSectionT<Calls>::Create(int width, int height, int bitCount)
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

template <class Calls>
BOOL CDIBSectionT<Calls>::CreateFromInfo(const BITMAPINFO* info, const void* bits, size_t cbBits)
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

    m_calls.GdiFlush(); // GDI must be done with the section before its memory is written
    if (bits != NULL)
        memcpy(m_pBits, bits, image);
    return TRUE;
}

template <class Calls>
void CDIBSectionT<Calls>::Swap(CDIBSectionT& other)
{
    SwapValues(m_hBitmap, other.m_hBitmap);
    SwapValues(m_bmi, other.m_bmi);
    SwapValues(m_pBits, other.m_pBits);
    SwapValues(m_nUsage, other.m_nUsage);
    SwapValues(m_nColors, other.m_nColors);
}
