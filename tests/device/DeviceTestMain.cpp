// The device test program. Started with a role argument it is instead the helper process
// that a test needs in another process.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include "InputTarget.h"

int main(int argc, char** argv)
{
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargv != nullptr && wargc == 4 && lstrcmpW(wargv[1], kInputTargetRole) == 0) {
        const int code = RunInputTarget(wargv[2], wargv[3]);
        LocalFree(wargv);
        return code;
    }
    LocalFree(wargv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
