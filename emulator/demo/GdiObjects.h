// Small owners for the demo's device contexts and GDI objects, released on every path.
#pragma once

#include <windows.h>

// A client-area (or whole-window) DC, released when it goes.
class CWindowDC {
public:
    CWindowDC(HWND window, bool wholeWindow)
        : m_window(window), m_dc(wholeWindow ? GetWindowDC(window) : GetDC(window))
    {
    }
    ~CWindowDC()
    {
        if (m_dc != nullptr)
            ReleaseDC(m_window, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// A solid pen selected into a DC; the DC gets its old pen back before the pen is deleted.
class CSelectedPen {
public:
    CSelectedPen(HDC dc, int width, COLORREF colour) : m_dc(dc), m_pen(CreatePen(PS_SOLID, width, colour))
    {
        m_old = m_pen != nullptr ? SelectObject(m_dc, m_pen) : nullptr;
    }
    ~CSelectedPen()
    {
        if (m_old != nullptr)
            SelectObject(m_dc, m_old);
        if (m_pen != nullptr)
            DeleteObject(m_pen);
    }
    CSelectedPen(const CSelectedPen&) = delete;
    CSelectedPen& operator=(const CSelectedPen&) = delete;

private:
    HDC m_dc;
    HPEN m_pen;
    HGDIOBJ m_old = nullptr;
};

// A GDI object deleted when it goes (not selected anywhere by then).
template <typename T>
class CGdiObject {
public:
    explicit CGdiObject(T object = nullptr) : m_object(object) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    T Get() const { return m_object; }
    void Reset(T object = nullptr)
    {
        if (m_object != nullptr)
            DeleteObject(m_object);
        m_object = object;
    }

private:
    T m_object;
};
