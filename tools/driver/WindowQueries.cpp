#include "WindowQueries.h"

#include <tlhelp32.h>

namespace {

void Collect(HWND hwnd, HWND parent, std::vector<WindowEntry>& out)
{
    WindowEntry e{};
    e.hwnd = hwnd;
    e.parent = parent;
    GetWindowThreadProcessId(hwnd, &e.pid);
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    e.className = cls;
    e.visible = IsWindowVisible(hwnd) != FALSE;
    // Each text query may wait up to a second for the owning thread, so hidden windows are not
    // asked and keep an empty text.
    if (e.visible)
        e.text = WindowText(hwnd);
    GetWindowRect(hwnd, &e.screenRect);
    out.push_back(e);
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        Collect(child, hwnd, out);
}

// Whether the window's outer size is its client size plus what its border and the scroll bars
// of style take. style was read before client and is read again after, so that a bar shown or
// hidden in between counts as not laid out.
bool LaidOutForItsBars(HWND hwnd, LONG style, const RECT& client)
{
    RECT window = {};
    GetWindowRect(hwnd, &window);
    RECT expected = {0, 0, client.right - client.left, client.bottom - client.top};
    if (!AdjustWindowRectEx(&expected, static_cast<DWORD>(style), FALSE,
                            static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))))
        return false;
    // AdjustWindowRectEx leaves the scroll bars out.
    if (style & WS_VSCROLL)
        expected.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        expected.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return GetWindowLongW(hwnd, GWL_STYLE) == style && window.right - window.left == expected.right - expected.left &&
           window.bottom - window.top == expected.bottom - expected.top;
}

BOOL CALLBACK AddTopLevel(HWND hwnd, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

} // namespace

std::wstring WindowText(HWND hwnd)
{
    wchar_t buf[1024] = {};
    DWORD_PTR copied = 0;
    // A hung or vanished window yields an empty string, the same as one without text.
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 1000, &copied))
        return std::wstring();
    buf[1023] = 0;
    return buf;
}

std::vector<WindowEntry> ListWindows()
{
    std::vector<WindowEntry> out;
    std::vector<HWND> tops;
    EnumWindows(AddTopLevel, reinterpret_cast<LPARAM>(&tops));
    for (HWND top : tops)
        Collect(top, nullptr, out);
    return out;
}

bool FindViewer(DWORD timeoutMs, ViewerWindows& out)
{
    const DWORD start = GetTickCount();
    do {
        for (HWND frame = FindWindowW(nullptr, L"Quorvant"); frame;
             frame = FindWindowExW(nullptr, frame, nullptr, L"Quorvant")) {
            for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                if (!(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
                    continue;
                out.frame = frame;
                out.view = child;
                GetWindowThreadProcessId(frame, &out.pid);
                const LONG style = GetWindowLongW(child, GWL_STYLE);
                out.hscroll = (style & WS_HSCROLL) != 0;
                out.vscroll = (style & WS_VSCROLL) != 0;
                GetClientRect(child, &out.viewClient);
                out.framed = LaidOutForItsBars(child, style, out.viewClient);
                MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&out.viewClient), 2);
                return true;
            }
        }
        Sleep(100);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

DWORD FindProcessId(const std::wstring& exeName)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless dwSize is set beforehand.
    pe.dwSize = sizeof(pe);
    DWORD pid = 0;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        // The first match wins, ignoring case; 0 means no match or no snapshot.
        if (lstrcmpiW(pe.szExeFile, exeName.c_str()) == 0) {
            pid = pe.th32ProcessID;
            break;
        }
    }
    CloseHandle(snap);
    return pid;
}
