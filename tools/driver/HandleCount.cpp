/*
 * Counts a process's kernel handles by fetching the system-wide handle table through ntdll and
 * tallying the entries which that process owns.
 */
#include "HandleCount.h"

#include <vector>

namespace {

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

struct HandleEntry {
    ULONG ownerPid;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

struct HandleTable {
    ULONG count;
    // Stands for as many entries as count says, following on in the same buffer.
    HandleEntry entries[1];
};

typedef LONG(WINAPI* PFN_NtQuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);

} // namespace

int SystemHandleCount(DWORD pid)
{
    auto query = reinterpret_cast<PFN_NtQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<char> buf(1 << 16);
    LONG status;
    ULONG needed = 0;
    // The table's size is not known beforehand and can change between calls, so the buffer doubles
    // until everything fits. Any other status ends the loop.
    while ((status = query(kSystemHandleInformation, buf.data(), static_cast<ULONG>(buf.size()), &needed)) ==
           kInfoLengthMismatch)
        buf.resize(buf.size() * 2);
    if (status < 0)
        return -1;
    const auto* table = reinterpret_cast<const HandleTable*>(buf.data());
    int n = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].ownerPid == pid)
            ++n;
    return n;
}
