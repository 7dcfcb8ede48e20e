// The demo's drawing area: stylus strokes (left-button drags) drawn as lines and kept, so
// that they survive repaints. Tells its parent when a stroke ends.
#pragma once

#include <windows.h>

#include <vector>

class CSketchPad {
public:
    // Sent to the parent as WM_COMMAND with this code in the high word when a stroke ends.
    static constexpr WORD kStrokeEnded = 1;

    static bool RegisterClass(HINSTANCE instance);
    static HWND Create(HWND parent, int id, HINSTANCE instance);
    static CSketchPad* From(HWND window);

    size_t StrokeCount() const { return m_strokes.size() - (m_drawing ? 1 : 0); }
    size_t PointCount() const { return m_points; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void AddPoint(POINT p);
    void Paint();

    HWND m_window = nullptr;
    std::vector<std::vector<POINT>> m_strokes;
    size_t m_points = 0;
    bool m_drawing = false;
};
