// Every call the device library makes into the handheld's system, gathered in one table so
// that tests can make any of them fail. Outside tests each entry is the real call.
#pragma once

#include <windows.h>

#include "ResourceGuards.h"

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

// The owners of common/ResourceGuards.h, making their calls through the table.
struct CDeviceCalls {
    static HDC GetWindowDC(HWND window) { return ActivePlatform().getWindowDC(window); }
    static int ReleaseDC(HWND window, HDC dc) { return ActivePlatform().releaseDC(window, dc); }
    static HDC CreateCompatibleDC(HDC dc) { return ActivePlatform().createCompatibleDC(dc); }
    static BOOL DeleteDC(HDC dc) { return ActivePlatform().deleteDC(dc); }
    static HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return ActivePlatform().selectObject(dc, object); }
};
typedef CWindowDCT<CDeviceCalls> CDeviceWindowDC;
typedef CMemoryDCT<CDeviceCalls> CDeviceMemoryDC;
typedef CSelectionT<CDeviceCalls> CDeviceSelection;

// Buffer blocks through the table's allocate and release, whatever they are at the time.
const BufferAllocator& PlatformAllocator();
