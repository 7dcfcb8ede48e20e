#include "DevicePlatform.h"

#include <zlib.h>

#include <cstdlib>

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
#ifndef _WIN32_WCE
    // Only the emulated handheld needs the translation; this is a one-record call.
    if (count == 1 && records != nullptr) {
        INPUT adapted = ToHandheldInputSemantics(*records);
        if (IsAbsoluteButtonRecord(adapted)) {
            // The pointer goes to the button's position on its own first, and when it had to
            // travel, Wine is given a moment to settle its own pointer there: otherwise the
            // pressed window can still see a move from the old position (a stray stroke from
            // wherever the stylus was last).
            POINT before = {};
            ::GetCursorPos(&before);
            INPUT move = adapted;
            move.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
            ::SendInput(1, &move, recordSize);
            POINT after = {};
            ::GetCursorPos(&after);
            if (std::abs(after.x - before.x) > 1 || std::abs(after.y - before.y) > 1)
                ::Sleep(20);
        }
        return ::SendInput(1, &adapted, recordSize);
    }
#endif
    return ::SendInput(count, records, recordSize);
}

int RealCompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen)
{
    uLongf produced = *destLen;
    const int result = ::compress(dest, &produced, source, sourceLen);
    *destLen = produced;
    return result;
}

void* RealAllocate(size_t bytes) { return std::malloc(bytes); }
void RealRelease(void* block) { std::free(block); }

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

#ifndef _WIN32_WCE
bool IsAbsoluteButtonRecord(const INPUT& record)
{
    const DWORD buttons = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP |
                          MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MIDDLEUP;
    return record.type == INPUT_MOUSE && (record.mi.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0 &&
           (record.mi.dwFlags & buttons) != 0;
}

INPUT ToHandheldInputSemantics(const INPUT& record)
{
    INPUT adapted = record;
    if (IsAbsoluteButtonRecord(adapted))
        adapted.mi.dwFlags |= MOUSEEVENTF_MOVE;
    return adapted;
}
#endif
