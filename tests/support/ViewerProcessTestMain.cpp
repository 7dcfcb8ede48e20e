// Test programs that make main frames run in a process prepared like the viewer's own
// start-up: COM, the bar controls and the module (with the test program's own resources).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "AppModule.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    g_appModule.Init(nullptr, ::GetModuleHandleW(nullptr));
    const int result = RUN_ALL_TESTS();
    g_appModule.Term();
    ::CoUninitialize();
    return result;
}
