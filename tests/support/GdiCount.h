// Counts the GDI objects and kernel handles that this process holds, for leak tests.
// Wine reports 0 from GetGuiResources, so there the GDI count comes from probing every
// 16-bit handle slot: Wine accepts a handle without its generation bits as the live object
// in that slot.
#pragma once

#include <windows.h>

inline int LiveGdiObjects()
{
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported != 0)
        return static_cast<int>(reported);
    int count = 0;
    for (ULONG_PTR slot = 4; slot < 0x10000; slot += 4)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0)
            ++count;
    return count;
}

inline int OpenHandles()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}
