// The test program, which doubles as a viewer process that a test can kill.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

int RunMidFrameClient(const wchar_t* readyEvent);

int main(int argc, char** argv)
{
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargv != nullptr && wargc == 3 && std::wcscmp(wargv[1], L"--mid-frame-client") == 0)
        return RunMidFrameClient(wargv[2]);
    LocalFree(wargv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
