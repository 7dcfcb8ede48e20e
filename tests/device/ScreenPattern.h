// A known picture on the emulated handheld's screen: a topmost borderless popup that covers
// the whole screen, painted with colours that 16-bit pixels hold exactly, so a captured
// frame can be compared pixel for pixel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PatternPixel.h"

class PatternWindow {
public:
    PatternWindow(); // covers the screen as GetSystemMetrics reports it
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    bool Shown() const { return m_window != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Dispatches waiting messages, so the window gets painted.
    static void Pump(DWORD forMs);

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels; // top-down 32-bit rows of the pattern
};

// Compares a decoded frame payload with the pattern at width x height. Returns an empty string
// when they match, else what differs first and how many pixels differ.
std::string CompareWithPattern(const std::vector<uint8_t>& payload, int width, int height);
