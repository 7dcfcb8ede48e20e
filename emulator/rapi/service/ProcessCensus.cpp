#include "ProcessCensus.h"

#include <windows.h>
#include <psapi.h>

namespace {
// Handle values are handed out from the lowest free slot, so a process with a few hundred
// handles keeps them well below this.
constexpr ULONG_PTR kProbeLimit = 0x4000;
} // namespace

uint32_t CountOpenHandles()
{
    DWORD reported = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &reported) && reported != 0)
        return reported;
    uint32_t count = 0;
    for (ULONG_PTR value = 4; value < kProbeLimit; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

uint32_t CountLoadedModules()
{
    DWORD needed = 0;
    HMODULE first[1];
    if (!EnumProcessModules(GetCurrentProcess(), first, sizeof(first), &needed))
        return 0;
    return needed / sizeof(HMODULE);
}
