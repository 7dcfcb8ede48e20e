#include "QuorvantMain.h"

#include <commctrl.h>
#include <objbase.h>

#include "AppModule.h"
#include "MainFrame.h"

int RunMainFrame(int nCmdShow, const RapiCalls* rapi)
{
    CMessageLoop theLoop;
    g_appModule.AddMessageLoop(&theLoop);
    int nRet = 0;
    {
        CMainFrame wndMain;
        if (rapi != nullptr)
            wndMain.View().UseRapi(*rapi);
        if (wndMain.CreateEx() != nullptr) {
            wndMain.ShowWindow(nCmdShow);
            nRet = theLoop.Run();
        }
        // The loop can also end on a WM_QUIT that something else posted; the frame's window
        // then still exists. Destroy it here, while the frame object is alive, so that it
        // closes as on a normal exit (the connection ends, the frame leaves the loop). That
        // destruction posts another WM_QUIT, which no loop will read: remove it.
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
    // One call of the default window procedure, with no window, result unused. Each kit
    // window keeps the procedure's address (m_pfnSuperWindowProc); where a Unicode layer
    // resolves that import on its first call, this call resolves it before any window keeps
    // it. This program imports user32 directly, bound when it loads, so here the call only
    // costs a call.
    ::DefWindowProcW(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX icc = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    g_appModule.Init(nullptr, hInstance);

    const int nRet = RunMainFrame(nCmdShow);

    g_appModule.Term();
    ::CoUninitialize();
    return nRet;
}
