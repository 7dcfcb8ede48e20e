// HandheldDemo.exe: the program that the emulated handheld shows, so that a viewer has a
// screen to see and controls to work.
#include <windows.h>

#include "DemoWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (!CDemoWindow::RegisterClass(instance))
        return 1;
    CDemoWindow demo;
    if (!demo.Create(instance))
        return 1;
    SetForegroundWindow(demo.Window());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            demo.NoteKey(static_cast<UINT>(msg.wParam));
        demo.NotePointer(msg);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
