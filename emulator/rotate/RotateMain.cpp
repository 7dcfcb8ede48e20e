// HandheldRotate.exe [WIDTHxHEIGHT]: turns the emulated handheld's screen. Without an argument
// it swaps width and height; the result must be a mode the display offers.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        std::fwprintf(stderr, L"HandheldRotate: cannot read the current mode\n");
        return 1;
    }
    DWORD width = mode.dmPelsHeight, height = mode.dmPelsWidth;
    if (argc == 2 && std::swscanf(argv[1], L"%lux%lu", &width, &height) != 2) {
        std::fwprintf(stderr, L"usage: HandheldRotate.exe [WIDTHxHEIGHT]\n");
        return 2;
    }
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fwprintf(stderr, L"HandheldRotate: %lux%lu refused (%ld)\n", width, height, result);
        return 1;
    }
    std::fwprintf(stdout, L"%lux%lu\n", width, height);
    return 0;
}
