#include "DevicePlatform.h"

#include <zlib.h>

#include <stdlib.h>

namespace {

int RealGetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

BOOL RealBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    return ::BitBlt(dest, x, y, width, height, source, sx, sy, rop);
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

// Addresses only, so the table is built by the loader's relocations and needs no code to run.
// The contexts' and the bitmap's calls are the plain owners' own.
const DevicePlatform kSystem = {
    RealGetSystemMetrics,
    CSystemCalls::GetWindowDC,
    CSystemCalls::ReleaseDC,
    CSystemCalls::CreateCompatibleDC,
    CSystemCalls::DeleteDC,
    CSystemCalls::SelectObject,
    RealBitBlt,
    CSystemCalls::CreateDIBSection,
    CSystemCalls::DeleteObject,
    CSystemCalls::GetObjectW,
    CSystemCalls::GdiFlush,
    RealSendInput,
    RealCompress,
    {RealAllocate, RealRelease},
};

} // namespace

const DevicePlatform& SystemPlatform() { return kSystem; }
