// Holds a prefix's desktop open for as long as it runs, so that Wine's desktop process
// (explorer) starts once and stays up between test programs.
//
// Without a program in the prefix, explorer ends about a second after the last one, and the
// next program starts it again. A newly started explorer's clipboard manager imports the X
// selection and so empties the clipboard, a few hundred milliseconds into that program: a copy
// the program makes in its first moments may be wiped before anyone reads it.
//
// Prints "ready" once the clipboard manager has made that first import (it then owns the
// clipboard), then waits until it is stopped. When the manager has not taken the clipboard
// within 30 s, it says so instead and ends with exit code 1.
#include <windows.h>

#include <cstdio>

namespace {

bool ManagerOwnsClipboard()
{
    HWND owner = ::GetClipboardOwner();
    wchar_t name[64] = {};
    return owner != nullptr && ::GetClassNameW(owner, name, 64) > 0 &&
           lstrcmpW(name, L"__wine_clipboard_manager") == 0;
}

} // namespace

int wmain()
{
    // Any call that needs the desktop window starts explorer if it is not running.
    ::GetDesktopWindow();
    const DWORD start = ::GetTickCount();
    while (!ManagerOwnsClipboard()) {
        if (::GetTickCount() - start > 30000) {
            std::printf("the desktop's clipboard manager did not take the clipboard in 30 s\n");
            return 1;
        }
        ::Sleep(20); // polls a condition; the limit above is what fails
    }
    std::printf("ready\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
