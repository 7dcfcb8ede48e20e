// A program that faults on purpose, to show how a fault ends a run in our prefixes:
//   CrashOnPurpose now     writes "faulting" to standard error, then through a null pointer
//   CrashOnPurpose window  shows a window titled "crash on purpose" whose WM_APP handler does,
//                          and runs until the window is closed
#include <windows.h>

namespace {

void Fault()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        Fault();
        return 1;
    }
    if (msg == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || lstrcmpW(argv[1], L"window") != 0) {
        // Said just before the fault, so that a test can time what follows it and not the
        // program's start, which a busy machine may stretch at will.
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "faulting\n", 9, &written, nullptr);
        Fault();
        return 0;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CrashOnPurpose";
    RegisterClassW(&wc);
    CreateWindowW(L"CrashOnPurpose", L"crash on purpose", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                  nullptr, wc.hInstance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
