#include "QuorvantMain.h"

#include <commctrl.h>
#include <objbase.h>

#include "AppModule.h"
#include "MainFrame.h"

int RunMainFrame(int nCmdShow)
{
    CMessageLoop theLoop;
    g_appModule.AddMessageLoop(&theLoop);
    int nRet = 0;
    {
        CMainFrame wndMain;
        if (wndMain.CreateEx() != nullptr) {
            wndMain.ShowWindow(nCmdShow);
            nRet = theLoop.Run();
        }
        // A WM_QUIT that did not come from the frame's end leaves the frame standing. It then
        // closes as the user would close it (the connection ends, the frame leaves the loop)
        // while its object is whole; the quit that its end posts again is not for anyone.
        if (wndMain.IsWindow()) {
            wndMain.DestroyWindow();
            MSG quit;
            ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        }
        // The loop leaves the module before the frame object goes (its window is gone by
        // now); the loop object goes last.
        g_appModule.RemoveMessageLoop();
    }
    return nRet;
}

int QuorvantMain(HINSTANCE hInstance, int nCmdShow)
{
    // Neither result is examined: the viewer runs without COM, and a module without its loop
    // map only lacks the frame's accelerators and idle handling.
    ::CoInitialize(nullptr);
    ::DefWindowProcW(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX icc = {8, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    g_appModule.Init(nullptr, hInstance);

    const int nRet = RunMainFrame(nCmdShow);

    g_appModule.Term();
    ::CoUninitialize();
    return nRet;
}
