/*
 * A worker thread repeatedly enumerates the UI thread's windows until told to stop, and the
 * callback answers each visible dialog and sets the shared flag.
 */
#include "DialogDismisser.h"

#include <cstdio>
#include <cwchar>

namespace bench {

DialogDismisser::DialogDismisser(DWORD uiThread) : m_uiThread(uiThread)
{
    m_worker.Start(Watch, this);
}

namespace {

BOOL CALLBACK DismissDialog(HWND hwnd, LPARAM context)
{
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        wchar_t text[256] = {};
        GetDlgItemTextW(hwnd, 0xFFFF, text, 256);
        std::fprintf(stderr, "FramePipelineBench: dismissed a message box: %ls\n", text);
        // Posted, not sent, so the watcher never blocks on the UI thread.
        PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        InterlockedExchange(reinterpret_cast<volatile LONG*>(context), 1);
    }
    // Continues the enumeration, so several open dialogs are answered in one pass.
    return TRUE;
}

} // namespace

DWORD WINAPI DialogDismisser::Watch(void* parameter)
{
    auto* self = static_cast<DialogDismisser*>(parameter);
    while (!self->m_worker.WaitForStop(100))
        EnumThreadWindows(self->m_uiThread, DismissDialog, reinterpret_cast<LPARAM>(&self->m_dismissed));
    return 0;
}

} // namespace bench
