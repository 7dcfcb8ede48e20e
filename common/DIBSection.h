// Owner of one GDI DIB section and the bitmap info block that describes it. Built into the
// device library (screen capture target) and the viewer (last frame received).
#pragma once

#include <windows.h>

#include "CompileCheck.h"
#include "Protocol.h"

class CDIBSection {
public:
    CDIBSection();
    // Not virtual: nothing derives from the holder, and a virtual destructor would pull the
    // C++ runtime's operator delete into the device library.
    ~CDIBSection();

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
    void Swap(CDIBSection& other);

    // Number of colour-table entries that follow a header with these values.
    static UINT GetColorCount(WORD bitCount, DWORD compression, DWORD colorsUsed);

    const BITMAPINFOHEADER& Header() const { return m_bmi.bmiHeader; }
    int Width() const { return m_bmi.bmiHeader.biWidth; }
    int Height() const { return m_bmi.bmiHeader.biHeight; }

    HBITMAP m_hBitmap;
    union InfoBlock {
        BITMAPINFOHEADER bmiHeader;
        BYTE bytes[FRAME_INFO_SIZE];
    } m_bmi;
    BYTE* m_pBits;
    UINT m_nUsage;
    UINT m_nColors;

private:
    // Makes the section m_bmi describes and keeps it only when GDI gave it pixel memory of at
    // least imageBytes; otherwise no section is held. The header is left as it is.
    BOOL MakeSection(DWORD imageBytes);

    CDIBSection(const CDIBSection&);
    CDIBSection& operator=(const CDIBSection&);
};

QV_COMPILE_CHECK(sizeof(CDIBSection::InfoBlock) == FRAME_INFO_SIZE, info_block_is_the_payload_head);
