#include "QuorvantMain.h"

#include <commctrl.h>
#include <objbase.h>

#include "AppModule.h"
#include "MainFrame.h"

namespace {

// Keeps the loop registered with the module for exactly as long as it lives.
class LoopRegistration {
public:
    explicit LoopRegistration(CMessageLoop& loop) { _Module.AddMessageLoop(&loop); }
    ~LoopRegistration() { _Module.RemoveMessageLoop(); }
    LoopRegistration(const LoopRegistration&) = delete;
    LoopRegistration& operator=(const LoopRegistration&) = delete;
};

} // namespace

int RunMainFrame(int nCmdShow)
{
    CMessageLoop theLoop;
    LoopRegistration registration(theLoop);

    // The frame is destroyed before the loop (reverse order of construction); its window is
    // already gone by then.
    CMainFrame wndMain;
    if (wndMain.CreateEx() == nullptr)
        return 0;
    wndMain.ShowWindow(nCmdShow);
    return theLoop.Run();
}

int QuorvantMain(HINSTANCE hInstance, int nCmdShow)
{
    // Neither result is examined: the viewer runs without COM, and a module without its loop
    // map only lacks the frame's accelerators and idle handling.
    ::CoInitialize(nullptr);
    ::DefWindowProcW(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX icc = {8, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    _Module.Init(nullptr, hInstance);

    const int nRet = RunMainFrame(nCmdShow);

    _Module.Term();
    ::CoUninitialize();
    return nRet;
}
