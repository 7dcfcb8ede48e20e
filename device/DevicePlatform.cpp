// The tables and one-line functions here are laid out by hand.
// clang-format off
#include "DevicePlatform.h"

#include <zlib.h>

#include <stdlib.h>

namespace {

// The real calls need nothing but their arguments: the table they came through is not looked
// at. The contexts' and the bitmap's calls are the plain owners' own.
int RealGetSystemMetrics(const DevicePlatform*, int index) { return ::GetSystemMetrics(index); }
HDC RealGetWindowDC(const DevicePlatform*, HWND window) { return CSystemCalls::GetWindowDC(window); }
int RealReleaseDC(const DevicePlatform*, HWND window, HDC dc) { return CSystemCalls::ReleaseDC(window, dc); }
HDC RealCreateCompatibleDC(const DevicePlatform*, HDC dc) { return CSystemCalls::CreateCompatibleDC(dc); }
BOOL RealDeleteDC(const DevicePlatform*, HDC dc) { return CSystemCalls::DeleteDC(dc); }

HGDIOBJ RealSelectObject(const DevicePlatform*, HDC dc, HGDIOBJ object)
{
    return CSystemCalls::SelectObject(dc, object);
}

BOOL RealBitBlt(const DevicePlatform*, HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                DWORD rop)
{
    return ::BitBlt(dest, x, y, width, height, source, sx, sy, rop);
}

HBITMAP RealCreateDIBSection(const DevicePlatform*, HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                             HANDLE section, DWORD offset)
{
    return CSystemCalls::CreateDIBSection(dc, info, usage, bits, section, offset);
}

BOOL RealDeleteObject(const DevicePlatform*, HGDIOBJ object) { return CSystemCalls::DeleteObject(object); }

int RealGetObject(const DevicePlatform*, HGDIOBJ object, int size, void* info)
{
    return CSystemCalls::GetObjectW(object, size, info);
}

BOOL RealGdiFlush(const DevicePlatform*) { return CSystemCalls::GdiFlush(); }

UINT RealSendInput(const DevicePlatform*, UINT count, INPUT* records, int recordSize)
{
    return ::SendInput(count, records, recordSize);
}

int RealCompress(const DevicePlatform*, unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                 unsigned long sourceLen)
{
    uLongf produced = *destLen;
    const int result = ::compress(dest, &produced, source, sourceLen);
    *destLen = produced;
    return result;
}

HLOCAL RealLocalFree(const DevicePlatform*, HLOCAL block) { return CSystemCalls::LocalFree(block); }

void* RealAllocate(void*, size_t bytes) { return malloc(bytes); }
void RealRelease(void*, void* block) { free(block); }

// Addresses only, so the table is built by the loader's relocations and needs no code to run.
const DevicePlatform kSystem = {
    RealGetSystemMetrics,
    RealGetWindowDC,
    RealReleaseDC,
    RealCreateCompatibleDC,
    RealDeleteDC,
    RealSelectObject,
    RealBitBlt,
    RealCreateDIBSection,
    RealDeleteObject,
    RealGetObject,
    RealGdiFlush,
    RealSendInput,
    RealCompress,
    RealLocalFree,
    {RealAllocate, RealRelease, NULL},
};

} // namespace

const DevicePlatform& SystemPlatform() { return kSystem; }
// clang-format on
