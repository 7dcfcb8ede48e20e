// What the demo shows, written to a small text file after every change when the variable
// QUORVANT_DEMO_STATE names one, so that scripts and tests can see the handheld react.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct DemoState {
    int screenWidth = 0;
    int screenHeight = 0;
    int taps = 0;
    std::wstring text;
    size_t strokes = 0;
    size_t points = 0;
    UINT lastKey = 0;
    // Left-button presses that have been released, wherever on the screen, and the screen
    // points of the last one from press to release: where a stroke landed, not only that it
    // was drawn.
    size_t presses = 0;
    std::vector<POINT> trail;
    RECT button = {};
    RECT edit = {};
    RECT sketch = {};
};

class CDemoStateFile {
public:
    CDemoStateFile(); // reads the variable once
    bool Enabled() const { return !m_path.empty(); }
    // Replaces the file as a whole, so a reader never sees half of it.
    void Write(const DemoState& state) const;

private:
    std::wstring m_path;
};
