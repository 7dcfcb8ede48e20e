// Every call the device library makes into the handheld's system, gathered in one table that
// each connection is given, so that tests can make any of them fail. SystemPlatform() is the
// table of the real calls. The table is a constant: the library has no global state.
#pragma once

#include <windows.h>

#include "DIBSection.h"
#include "GrowBuffer.h"
#include "ResourceGuards.h"

struct DevicePlatform {
    int (*getSystemMetrics)(int index);
    HDC (*getWindowDC)(HWND window);
    int (*releaseDC)(HWND window, HDC dc);
    HDC (*createCompatibleDC)(HDC dc);
    BOOL (*deleteDC)(HDC dc);
    HGDIOBJ (*selectObject)(HDC dc, HGDIOBJ object);
    BOOL (*bitBlt)(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
    // The capture bitmap's calls.
    HBITMAP (*createDIBSection)(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
    BOOL (*deleteObject)(HGDIOBJ object);
    int (*getObject)(HGDIOBJ object, int size, void* info);
    // Waits until queued drawing is done; the handheld's GDI draws at once and needs nothing.
    BOOL (*gdiFlush)();
    // Plays one input record into the system's input queue (record size 28).
    UINT (*sendInput)(UINT count, INPUT* records, int recordSize);
    // zlib's one-shot compress at the default level.
    int (*compress)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                    unsigned long sourceLen);
    // The frame buffers' blocks.
    BufferAllocator memory;
};

// The real calls.
const DevicePlatform& SystemPlatform();

// The owners of common/ResourceGuards.h and the capture bitmap, making their calls through a
// connection's table.
class CDeviceCalls {
public:
    explicit CDeviceCalls(const DevicePlatform& os) : m_os(&os) {}

    HDC GetWindowDC(HWND window) const { return m_os->getWindowDC(window); }
    int ReleaseDC(HWND window, HDC dc) const { return m_os->releaseDC(window, dc); }
    HDC CreateCompatibleDC(HDC dc) const { return m_os->createCompatibleDC(dc); }
    BOOL DeleteDC(HDC dc) const { return m_os->deleteDC(dc); }
    HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) const { return m_os->selectObject(dc, object); }
    HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                             DWORD offset) const
    {
        return m_os->createDIBSection(dc, info, usage, bits, section, offset);
    }
    BOOL DeleteObject(HGDIOBJ object) const { return m_os->deleteObject(object); }
    int GetObjectW(HGDIOBJ object, int size, void* info) const { return m_os->getObject(object, size, info); }
    BOOL GdiFlush() const { return m_os->gdiFlush(); }

private:
    const DevicePlatform* m_os;
};
typedef CWindowDCT<CDeviceCalls> CDeviceWindowDC;
typedef CMemoryDCT<CDeviceCalls> CDeviceMemoryDC;
typedef CSelectionT<CDeviceCalls> CDeviceSelection;
typedef CDIBSectionT<CDeviceCalls> CDeviceDIBSection;
