/*
 * Records the size of a named Wine virtual desktop in the registry and starts processes, either in
 * a named desktop or in the caller's own. Both start functions share one helper and return a
 * process handle that the caller must close, or null on failure. The rest helps build command
 * lines.
 */
#include "VirtualDesktop.h"

#include <vector>

namespace bench {

bool SetVirtualDesktopSize(const std::wstring& name, int width, int height)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Width 240 and height 320 are stored as "240x320" under the desktop's name.
    const std::wstring size = std::to_wstring(width) + L"x" + std::to_wstring(height);
    // The byte count of a REG_SZ value includes the terminating null.
    const LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                                   static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

namespace {

HANDLE Start(const wchar_t* desktop, const std::wstring& commandLine)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    std::vector<wchar_t> desktopName;
    // With no name given, lpDesktop stays null and the child inherits this process's desktop.
    if (desktop != nullptr) {
        desktopName.assign(desktop, desktop + wcslen(desktop) + 1);
        si.lpDesktop = desktopName.data();
    }
    // CreateProcessW may modify the command line in place, so it gets a writable, null-terminated
    // copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

} // namespace

HANDLE StartInDesktop(const std::wstring& desktop, const std::wstring& commandLine)
{
    return Start(desktop.c_str(), commandLine);
}

HANDLE StartProcess(const std::wstring& commandLine)
{
    return Start(nullptr, commandLine);
}

std::wstring ThisExecutablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on, until it fits.
        if (n < path.size())
            return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

std::wstring QuoteArgument(const std::wstring& argument)
{
    // Enough for the paths and words this benchmark passes: no embedded quotes.
    return L"\"" + argument + L"\"";
}

} // namespace bench
