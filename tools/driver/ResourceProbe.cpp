// Loaded into another process by the driver (a remote thread calling LoadLibraryW), so that
// that process's own GDI objects can be counted from inside it: Wine answers GetGuiResources
// with 0, and GDI handles can only be probed in the process that owns them. The exports are
// thread procedures; the driver reads their result as the thread's exit code.
#include <windows.h>

#include <cstdio>

#include "GdiCount.h"

namespace {

// Faults that mean the program is broken. Wine 8 swallows them inside a handler reached by a
// message sent from another process, and the program carries on as if nothing had happened.
bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case 0xC0000374: // heap corruption
        return true;
    }
    return false;
}

wchar_t g_recordPath[MAX_PATH];

// First in line for every exception of the process: a fault is written down with where it
// happened (module and offset), and the process ends with the fault's code at once.
LONG CALLBACK RecordFaultAndEnd(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (!IsFault(r->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(r->ExceptionAddress);
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(r->ExceptionAddress), &module))
        ::GetModuleFileNameW(module, name, MAX_PATH);
    FILE* f = _wfopen(g_recordPath, L"w");
    if (f != nullptr) {
        std::fprintf(f, "exception 0x%08lx at 0x%08lx (%ls+0x%lx) thread %lu", r->ExceptionCode,
                     static_cast<unsigned long>(address), name,
                     static_cast<unsigned long>(address - reinterpret_cast<ULONG_PTR>(module)),
                     ::GetCurrentThreadId());
        if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2)
            std::fprintf(f, ", %s 0x%08lx", r->ExceptionInformation[0] ? "writing" : "reading",
                         static_cast<unsigned long>(r->ExceptionInformation[1]));
        std::fprintf(f, "\n");
        std::fclose(f);
    }
    ::TerminateProcess(::GetCurrentProcess(), r->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

extern "C" DWORD WINAPI CountGdiObjects(LPVOID)
{
    return static_cast<DWORD>(LiveGdiObjects());
}

// Arms the fault recorder in this process; the record goes to the file that the process's
// QV_CRASH_RECORD names. Returns 1 when armed.
extern "C" DWORD WINAPI ArmCrashGuard(LPVOID)
{
    const DWORD n = ::GetEnvironmentVariableW(L"QV_CRASH_RECORD", g_recordPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 0;
    static PVOID s_handler = nullptr;
    if (s_handler == nullptr)
        s_handler = ::AddVectoredExceptionHandler(1, RecordFaultAndEnd);
    return s_handler != nullptr ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
