// Every call the device library makes into the handheld's system, gathered in one table that
// each connection is given, so that tests can make any of them fail. Each function is handed
// the table it was called through, so a table that is the base of a larger object finds that
// object without a global. SystemPlatform() is the table of the real calls, which need nothing
// beyond their arguments. It is a constant: the library has no global state.
// The tables and one-line functions here are laid out by hand.
// clang-format off
#pragma once

#include <windows.h>

#include "DIBSection.h"
#include "GrowBuffer.h"
#include "ResourceGuards.h"

struct DevicePlatform {
    int (*getSystemMetrics)(const DevicePlatform* os, int index);
    HDC (*getWindowDC)(const DevicePlatform* os, HWND window);
    int (*releaseDC)(const DevicePlatform* os, HWND window, HDC dc);
    HDC (*createCompatibleDC)(const DevicePlatform* os, HDC dc);
    BOOL (*deleteDC)(const DevicePlatform* os, HDC dc);
    HGDIOBJ (*selectObject)(const DevicePlatform* os, HDC dc, HGDIOBJ object);
    BOOL (*bitBlt)(const DevicePlatform* os, HDC dest, int x, int y, int width, int height, HDC source, int sx,
                   int sy, DWORD rop);
    // The capture bitmap's calls.
    HBITMAP (*createDIBSection)(const DevicePlatform* os, HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);
    BOOL (*deleteObject)(const DevicePlatform* os, HGDIOBJ object);
    int (*getObject)(const DevicePlatform* os, HGDIOBJ object, int size, void* info);
    // Waits until queued drawing is done; the handheld's GDI draws at once and needs nothing.
    BOOL (*gdiFlush)(const DevicePlatform* os);
    // Plays one input record into the system's input queue (record size 28).
    UINT (*sendInput)(const DevicePlatform* os, UINT count, INPUT* records, int recordSize);
    // zlib's one-shot compress at the default level.
    int (*compress)(const DevicePlatform* os, unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                    unsigned long sourceLen);
    // Frees the input block that the remote API service handed to the export.
    HLOCAL (*localFree)(const DevicePlatform* os, HLOCAL block);
    // The frame buffers' blocks; its opaque pointer is the allocator's own, not the table.
    BufferAllocator memory;
};

// The real calls.
const DevicePlatform& SystemPlatform();

// The owners of common/ResourceGuards.h and the capture bitmap, making their calls through a
// connection's table.
class CDeviceCalls {
public:
    explicit CDeviceCalls(const DevicePlatform& os) : m_os(&os) {}

    HDC GetWindowDC(HWND window) const { return m_os->getWindowDC(m_os, window); }
    int ReleaseDC(HWND window, HDC dc) const { return m_os->releaseDC(m_os, window, dc); }
    HDC CreateCompatibleDC(HDC dc) const { return m_os->createCompatibleDC(m_os, dc); }
    BOOL DeleteDC(HDC dc) const { return m_os->deleteDC(m_os, dc); }
    HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) const { return m_os->selectObject(m_os, dc, object); }
    HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                             DWORD offset) const
    {
        return m_os->createDIBSection(m_os, dc, info, usage, bits, section, offset);
    }
    BOOL DeleteObject(HGDIOBJ object) const { return m_os->deleteObject(m_os, object); }
    int GetObjectW(HGDIOBJ object, int size, void* info) const { return m_os->getObject(m_os, object, size, info); }
    BOOL GdiFlush() const { return m_os->gdiFlush(m_os); }

private:
    const DevicePlatform* m_os;
};
typedef CWindowDCT<CDeviceCalls> CDeviceWindowDC;
typedef CMemoryDCT<CDeviceCalls> CDeviceMemoryDC;
typedef CSelectionT<CDeviceCalls> CDeviceSelection;
typedef CDIBSectionT<CDeviceCalls> CDeviceDIBSection;

// clang-format on
