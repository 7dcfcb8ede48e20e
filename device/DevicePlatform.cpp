#include "DevicePlatform.h"

#include <zlib.h>

#include <stdlib.h>

#include "DIBSection.h"
#include "GrowBuffer.h"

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

BOOL RealCreateCaptureBitmap(CDIBSection& dib, int width, int height)
{
    return dib.Create(width, height, 16);
}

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

const DevicePlatform kSystem = {
    RealGetSystemMetrics, RealGetWindowDC, RealReleaseDC,  RealCreateCompatibleDC,
    RealDeleteDC,         RealSelectObject, RealBitBlt,    RealCreateCaptureBitmap,
    RealSendInput,        RealCompress,     RealAllocate,  RealRelease,
};

DevicePlatform g_active = kSystem;

void* PlatformAllocate(size_t bytes) { return g_active.allocate(bytes); }
void PlatformRelease(void* block) { g_active.release(block); }

const BufferAllocator kPlatformAllocator = {PlatformAllocate, PlatformRelease};

} // namespace

DevicePlatform& ActivePlatform() { return g_active; }

const DevicePlatform& SystemPlatform() { return kSystem; }

const BufferAllocator& PlatformAllocator() { return kPlatformAllocator; }
