#include "DevicePlatform.h"

#include <zlib.h>

#include <stdlib.h>

namespace {

int RealGetSystemMetrics(int index) { return ::GetSystemMetrics(index); }
HDC RealGetWindowDC(HWND window) { return ::GetWindowDC(window); }
int RealReleaseDC(HWND window, HDC dc) { return ::ReleaseDC(window, dc); }
HDC RealCreateCompatibleDC(HDC dc) { return ::CreateCompatibleDC(dc); }
BOOL RealDeleteDC(HDC dc) { return ::DeleteDC(dc); }
HGDIOBJ RealSelectObject(HDC dc, HGDIOBJ object) { return ::SelectObject(dc, object); }

BOOL RealBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    return ::BitBlt(dest, x, y, width, height, source, sx, sy, rop);
}

HBITMAP RealCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    return CSystemCalls::CreateDIBSection(dc, info, usage, bits, section, offset);
}

BOOL RealDeleteObject(HGDIOBJ object) { return ::DeleteObject(object); }
int RealGetObject(HGDIOBJ object, int size, void* info) { return ::GetObjectW(object, size, info); }
BOOL RealGdiFlush() { return CSystemCalls::GdiFlush(); }

UINT RealSendInput(UINT count, INPUT* records, int recordSize)
{
    return ::SendInput(count, records, recordSize);
}

int RealCompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen)
{
    uLongf produced = *destLen;
    const int result = ::compress(dest, &produced, source, sourceLen);
    *destLen = produced;
    return result;
}

void* RealAllocate(size_t bytes) { return malloc(bytes); }
void RealRelease(void* block) { free(block); }

// Addresses only, so the table is built by the loader's relocations and needs no code to run.
const DevicePlatform kSystem = {
    RealGetSystemMetrics, RealGetWindowDC,       RealReleaseDC,    RealCreateCompatibleDC,
    RealDeleteDC,         RealSelectObject,      RealBitBlt,       RealCreateDIBSection,
    RealDeleteObject,     RealGetObject,         RealGdiFlush,     RealSendInput,
    RealCompress,         {RealAllocate, RealRelease},
};

} // namespace

const DevicePlatform& SystemPlatform() { return kSystem; }
