// The viewer's entry point. The command line is ignored.
#include <windows.h>

#include "QuorvantMain.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow)
{
    return QuorvantMain(hInstance, nCmdShow);
}
