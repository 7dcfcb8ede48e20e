// Runs another copy of this test program with a role argument, optionally in a named Wine
// virtual desktop of the given size, and waits for it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>

// Gives a desktop NAME the size WxH for processes started in it afterwards; removed again on
// destruction, so the prefix is left as it was.
class DesktopSizeSetting {
public:
    DesktopSizeSetting(const std::wstring& name, const std::wstring& size) : m_name(name)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            m_set = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                                   static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    ~DesktopSizeSetting()
    {
        HKEY key = nullptr;
        if (m_set && RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, KEY_SET_VALUE,
                                   &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, m_name.c_str());
            RegCloseKey(key);
        }
    }
    bool Set() const { return m_set; }

private:
    std::wstring m_name;
    bool m_set = false;
};

class ChildProcess {
public:
    // Starts "<this program> <arguments>"; desktop may be empty for the caller's own desktop.
    ChildProcess(const std::wstring& arguments, const std::wstring& desktop = L"")
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
        Start(command, desktop);
    }

    // Starts any program by its command line without waiting for it. Under Wine a Unix
    // program starts too, but gives no process handle to wait on.
    static bool Launch(const std::wstring& command)
    {
        ChildProcess child;
        child.Start(command, L"");
        return child.m_started;
    }

    ~ChildProcess()
    {
        if (m_pi.hProcess != nullptr) {
            if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_pi.hProcess, 1);
            CloseHandle(m_pi.hProcess);
        }
        if (m_pi.hThread != nullptr)
            CloseHandle(m_pi.hThread);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pi.hProcess != nullptr; }
    DWORD Id() const { return m_pi.dwProcessId; }

    // Exit code, or WAIT_TIMEOUT when the child is still running after timeoutMs (it is then
    // ended on destruction), or ~0u when it never started.
    DWORD Wait(DWORD timeoutMs)
    {
        if (m_pi.hProcess == nullptr)
            return ~0u;
        if (WaitForSingleObject(m_pi.hProcess, timeoutMs) != WAIT_OBJECT_0)
            return WAIT_TIMEOUT;
        DWORD code = ~0u;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

private:
    ChildProcess() = default;

    void Start(const std::wstring& command, const std::wstring& desktop)
    {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring desk = desktop;
        si.lpDesktop = desktop.empty() ? nullptr : &desk[0];
        std::wstring line = command;
        m_started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi) != 0;
        if (!m_started)
            m_pi = PROCESS_INFORMATION{};
    }

    PROCESS_INFORMATION m_pi = {};
    bool m_started = false;
};

// The whole text of a file the child wrote (empty when there is none), then deletes the file.
inline std::string TakeResultFile(const std::wstring& path)
{
    std::string text;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char chunk[512];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
            text.append(chunk, n);
        std::fclose(f);
    }
    DeleteFileW(path.c_str());
    return text;
}
