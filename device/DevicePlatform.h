// Every call the device library makes into the handheld's system, gathered in one table so
// that tests can make any of them fail. Outside tests each entry is the real call.
#pragma once

#include <windows.h>

#include <cstddef>

class CDIBSection;
struct BufferAllocator;

struct DevicePlatform {
    int (*getSystemMetrics)(int index);
    HDC (*getWindowDC)(HWND window);
    int (*releaseDC)(HWND window, HDC dc);
    HDC (*createCompatibleDC)(HDC dc);
    BOOL (*deleteDC)(HDC dc);
    HGDIOBJ (*selectObject)(HDC dc, HGDIOBJ object);
    BOOL (*bitBlt)(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
    // Makes the capture bitmap: CDIBSection::Create at 16 bits per pixel.
    BOOL (*createCaptureBitmap)(CDIBSection& dib, int width, int height);
    // Plays one input record into the system's input queue (record size 28).
    UINT (*sendInput)(UINT count, INPUT* records, int recordSize);
    // zlib's one-shot compress at the default level.
    int (*compress)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                    unsigned long sourceLen);
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
};

// The table the device code calls through. Tests may change entries and must put them back.
DevicePlatform& ActivePlatform();

// The real calls, for putting entries back.
const DevicePlatform& SystemPlatform();

// Buffer blocks through the table's allocate and release, whatever they are at the time.
const BufferAllocator& PlatformAllocator();

#ifndef _WIN32_WCE
// On the emulated handheld (a desktop Windows system), an absolute mouse record with a button
// flag must also carry the move flag, or the press lands at the current pointer position
// instead of at dx, dy as it does on Windows CE. Records of every other kind stay unchanged.
INPUT ToHandheldInputSemantics(const INPUT& record);
// An absolute mouse record that presses or releases a button.
bool IsAbsoluteButtonRecord(const INPUT& record);
#endif
