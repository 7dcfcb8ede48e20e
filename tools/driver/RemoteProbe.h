// Counts the GDI objects of another process of the same Wine prefix, or arms its fault
// recorder, by loading QvResourceProbe.dll into it once and running the export on a remote
// thread.
#pragma once

#include <windows.h>

#include <string>

class CRemoteProbe {
public:
    explicit CRemoteProbe(DWORD pid);
    ~CRemoteProbe();
    CRemoteProbe(const CRemoteProbe&) = delete;
    CRemoteProbe& operator=(const CRemoteProbe&) = delete;

    // Loads the probe into the process; false (with the reason in Error()) if that fails.
    bool Attach(const std::wstring& probePath);
    bool CountGdiObjects(int& gdiObjects);
    // Makes the process record its first fault and end (see ArmCrashGuard in the probe).
    bool ArmCrashGuard();
    const std::string& Error() const { return m_error; }
    DWORD Pid() const { return m_pid; }

private:
    bool RunRemote(LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD& exitCode);
    bool Fail(const char* what);

    DWORD m_pid;
    HANDLE m_hProcess = nullptr;
    ULONG_PTR m_remoteBase = 0;
    ULONG_PTR m_offGdi = 0;
    ULONG_PTR m_offGuard = 0;
    std::string m_error;
};
