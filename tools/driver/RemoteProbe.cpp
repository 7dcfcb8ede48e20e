/*
 * Gets results out of another process by starting threads there and reading their exit codes.
 * Attach has to succeed before either query: it opens the process, takes the export offsets from a
 * copy of the probe loaded here, and makes the target load the same DLL. The queries then start
 * threads at the remote base plus an offset. When a step fails, the reason is kept in m_error.
 */
#include "RemoteProbe.h"

#include <psapi.h>

#include <vector>

namespace {

// The address of a kernel32 export in another process: same offset from that process's
// kernel32 base as in ours.
ULONG_PTR RemoteKernel32Export(HANDLE process, const char* name)
{
    HMODULE local = GetModuleHandleW(L"kernel32.dll");
    const ULONG_PTR localAddr = reinterpret_cast<ULONG_PTR>(GetProcAddress(local, name));
    if (!localAddr)
        return 0;
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        // needed covers the whole module list, even what did not fit: 600 reported modules are cut
        // to the 512 slots filled.
        const size_t n = (std::min)(modules.size(), static_cast<size_t>(needed / sizeof(HMODULE)));
        for (size_t i = 0; i < n; ++i) {
            wchar_t base[MAX_PATH] = {};
            // With kernel32 at 0x7B000000 here and 0x7C000000 there, an export at 0x7B012340
            // becomes 0x7C012340.
            if (GetModuleBaseNameW(process, modules[i], base, MAX_PATH) && lstrcmpiW(base, L"kernel32.dll") == 0)
                return localAddr - reinterpret_cast<ULONG_PTR>(local) + reinterpret_cast<ULONG_PTR>(modules[i]);
        }
    }
    return localAddr; // system DLLs sit at one base in every process of a prefix
}

} // namespace

CRemoteProbe::CRemoteProbe(DWORD pid) : m_pid(pid)
{
}

// Only the process handle is released; the probe stays loaded in the target, where an armed crash
// guard still needs its code.
CRemoteProbe::~CRemoteProbe()
{
    if (m_hProcess)
        CloseHandle(m_hProcess);
}

bool CRemoteProbe::Fail(const char* what)
{
    m_error = std::string(what) + " failed, error " + std::to_string(GetLastError());
    return false;
}

bool CRemoteProbe::RunRemote(LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD& exitCode)
{
    HANDLE thread = CreateRemoteThread(m_hProcess, nullptr, 0, start, arg, 0, nullptr);
    if (!thread)
        return Fail("CreateRemoteThread");
    const DWORD wait = WaitForSingleObject(thread, 10000);
    const BOOL got = GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    // After a timeout GetExitCodeThread still succeeds, giving STILL_ACTIVE (259), so the wait is
    // judged before exitCode is believed.
    if (wait != WAIT_OBJECT_0)
        return Fail("waiting for the remote thread");
    if (!got)
        return Fail("GetExitCodeThread");
    return true;
}

bool CRemoteProbe::Attach(const std::wstring& probePath)
{
    m_hProcess = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                 PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                             FALSE, m_pid);
    if (!m_hProcess)
        return Fail("OpenProcess");

    // The offset of the counter inside the probe, from a copy loaded here.
    HMODULE local = LoadLibraryW(probePath.c_str());
    if (!local)
        return Fail("LoadLibraryW of the probe here");
    const ULONG_PTR base = reinterpret_cast<ULONG_PTR>(local);
    // Offsets from the module base hold wherever the target maps the DLL, so the local copy can go
    // at once.
    m_offGdi = reinterpret_cast<ULONG_PTR>(GetProcAddress(local, "CountGdiObjects")) - base;
    m_offGuard = reinterpret_cast<ULONG_PTR>(GetProcAddress(local, "ArmCrashGuard")) - base;
    FreeLibrary(local);

    const ULONG_PTR loadLibrary = RemoteKernel32Export(m_hProcess, "LoadLibraryW");
    // The terminator is counted too: a path of 10 characters takes 22 bytes.
    const SIZE_T bytes = (probePath.size() + 1) * sizeof(wchar_t);
    LPVOID remotePath = VirtualAllocEx(m_hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remotePath)
        return Fail("VirtualAllocEx");
    DWORD exitCode = 0;
    // LoadLibraryW can serve as a thread procedure: it takes one pointer, and its result becomes
    // the exit code. The path must already be in the target's memory when the thread starts.
    const bool ok = WriteProcessMemory(m_hProcess, remotePath, probePath.c_str(), bytes, nullptr) &&
                    RunRemote(reinterpret_cast<LPTHREAD_START_ROUTINE>(loadLibrary), remotePath, exitCode);
    VirtualFreeEx(m_hProcess, remotePath, 0, MEM_RELEASE);
    // RunRemote records its own failures, so an empty m_error points to the write.
    if (!ok)
        return m_error.empty() ? Fail("WriteProcessMemory") : false;
    if (exitCode == 0) {
        m_error = "LoadLibraryW of the probe in the target returned null";
        return false;
    }
    m_remoteBase = exitCode; // a 32-bit process: the module handle fits the exit code
    return true;
}

bool CRemoteProbe::CountGdiObjects(int& gdiObjects)
{
    DWORD gdi = 0;
    if (!RunRemote(reinterpret_cast<LPTHREAD_START_ROUTINE>(m_remoteBase + m_offGdi), nullptr, gdi))
        return false;
    // Reached only after a completed run; on failure the caller's value is left as it was.
    gdiObjects = static_cast<int>(gdi);
    return true;
}

bool CRemoteProbe::ArmCrashGuard()
{
    DWORD armed = 0;
    if (!RunRemote(reinterpret_cast<LPTHREAD_START_ROUTINE>(m_remoteBase + m_offGuard), nullptr, armed))
        return false;
    if (armed != 1) {
        m_error = "the process has no QV_CRASH_RECORD to write to";
        return false;
    }
    return true;
}
