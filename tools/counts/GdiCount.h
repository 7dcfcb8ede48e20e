// Counts the GDI objects and kernel handles that this process holds, for leak tests.
// Wine reports 0 from GetGuiResources and GetProcessHandleCount, so there the counts come
// from probing: for GDI every 16-bit handle slot (Wine accepts a handle without its
// generation bits as the live object in that slot), for kernel handles every handle value
// below a bound that a test process stays far under (values are handed out lowest first).
#pragma once

#include <windows.h>

inline int LiveGdiObjects()
{
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported != 0)
        return static_cast<int>(reported);
    int count = 0;
    // The slot is the handle's whole low word (not a multiple of 4 as for kernel handles).
    for (ULONG_PTR slot = 1; slot < 0x10000; ++slot)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0)
            ++count;
    return count;
}

inline int OpenHandles()
{
    DWORD reported = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &reported) && reported != 0)
        return static_cast<int>(reported);
    int count = 0;
    for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}
