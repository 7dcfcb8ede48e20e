// The demo handheld program's one window: a Pocket PC-like screen that fills the display, with
// a title strip and clock, a button that counts taps, a text box with the focus, a drawing
// area and a status line with the last key. It lays itself out again when the screen changes.
#pragma once

#include <windows.h>

#include "DemoState.h"
#include "ResourceGuards.h"

class CDemoWindow {
public:
    static bool RegisterClass(HINSTANCE instance);
    bool Create(HINSTANCE instance);
    HWND Window() const { return m_window; }

    // Called by the message loop for every key press, whichever control has the focus.
    void NoteKey(UINT vk);
    // Called by the message loop for every message; notes the left button's presses, moves
    // and releases, whichever window they are for.
    void NotePointer(const MSG& msg);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void FillScreen();
    void Layout(int width, int height);
    void Paint();
    void UpdateClock();
    void Publish();
    RECT ScreenRect(HWND child) const;

    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    HWND m_button = nullptr;
    HWND m_edit = nullptr;
    HWND m_sketch = nullptr;
    CFontObject m_font;
    CFontObject m_titleFont;
    wchar_t m_clock[16] = {};
    RECT m_title = {};
    RECT m_status = {};
    DemoState m_state;
    std::vector<POINT> m_trail; // of the press not yet released
    bool m_pressed = false;
    CDemoStateFile m_stateFile;
};
