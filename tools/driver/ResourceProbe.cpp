// Loaded into another process by the driver (a remote thread calling LoadLibraryW), so that
// that process's own GDI objects can be counted from inside it: Wine answers GetGuiResources
// with 0, and GDI handles can only be probed in the process that owns them. The export is a
// thread procedure; the driver reads the count as the thread's exit code.
#include <windows.h>

#include "GdiCount.h"

extern "C" DWORD WINAPI CountGdiObjects(LPVOID)
{
    return static_cast<DWORD>(LiveGdiObjects());
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
