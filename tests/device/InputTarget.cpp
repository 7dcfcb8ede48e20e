/*
 * Shows a topmost window the size of the screen and writes each left-button and key event it gets
 * to a result file as a line of text. RunInputTarget opens the file, creates the window and pumps
 * its messages; TargetProc does the writing and ends the run by setting done in the TargetState
 * they share. The window holds a plain pointer to that state, so the state must outlive the
 * window.
 */
#include "InputTarget.h"

#include <windows.h>

#include <cstdio>

namespace {

struct TargetState {
    FILE* out = nullptr;
    bool done = false;
};

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until RunInputTarget stores the pointer after creation, so messages sent by
    // CreateWindowExW itself get default handling and nothing is logged.
    auto* state = reinterpret_cast<TargetState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state != nullptr) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            // The casts to short keep the sign, so a point left of or above the client area stays
            // negative.
            POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(window, &p);
            std::fprintf(state->out, "%s %ld %ld\n", message == WM_LBUTTONDOWN ? "down" : "up", p.x, p.y);
            std::fflush(state->out);
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            std::fprintf(state->out, "%s %u\n", message == WM_KEYDOWN ? "keydown" : "keyup",
                         static_cast<unsigned>(wParam));
            std::fflush(state->out);
            // The key-up line is already flushed here, so the file is complete when the loop ends.
            if (message == WM_KEYUP && wParam == 'A')
                state->done = true;
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int RunInputTarget(const std::wstring& resultPath, const std::wstring& readyEvent)
{
    TargetState state;
    state.out = _wfopen(resultPath.c_str(), L"wb");
    if (state.out == nullptr)
        return 2;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvantDeviceInputTarget";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"target", WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (window == nullptr) {
        std::fclose(state.out);
        return 2;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    SetForegroundWindow(window);
    SetFocus(window);
    UpdateWindow(window);

    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
    const DWORD start = GetTickCount();
    bool signalled = false;
    // The unsigned subtraction stays right when the tick count wraps to zero.
    while (!state.done && GetTickCount() - start < 90000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Ready once the window is up and active and the queue is drained.
        if (!signalled && GetForegroundWindow() == window && ready != nullptr) {
            SetEvent(ready);
            signalled = true;
        }
        // Waking at least every 20 ms lets the foreground check and the time limit run even when
        // no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    if (ready != nullptr)
        CloseHandle(ready);
    // Destroying the window sends it further messages, so the file and the state must still be
    // valid here.
    DestroyWindow(window);
    std::fclose(state.out);
    return 0;
}
