#include "DialogDismisser.h"

#include <cstdio>
#include <cwchar>

namespace bench {

DialogDismisser::DialogDismisser(DWORD uiThread)
    : m_uiThread(uiThread), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread(nullptr)
{
    if (m_stop != nullptr)
        m_thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

DialogDismisser::~DialogDismisser()
{
    if (m_thread != nullptr) {
        SetEvent(m_stop);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_stop != nullptr)
        CloseHandle(m_stop);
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
        PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        InterlockedExchange(reinterpret_cast<volatile LONG*>(context), 1);
    }
    return TRUE;
}

} // namespace

DWORD WINAPI DialogDismisser::Watch(void* parameter)
{
    auto* self = static_cast<DialogDismisser*>(parameter);
    while (WaitForSingleObject(self->m_stop, 100) == WAIT_TIMEOUT)
        EnumThreadWindows(self->m_uiThread, DismissDialog, reinterpret_cast<LPARAM>(&self->m_dismissed));
    return 0;
}

} // namespace bench
