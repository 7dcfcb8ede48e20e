// Small owners for GDI objects and device contexts, so that every path of the benchmark
// gives back what it took.
#pragma once

#include <windows.h>

namespace bench {

class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object = nullptr) : m_object(object) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    HGDIOBJ get() const { return m_object; }
    void reset()
    {
        if (m_object != nullptr)
            DeleteObject(m_object);
        m_object = nullptr;
    }

private:
    HGDIOBJ m_object;
};

// Selects an object into a context and puts the previous one back on scope exit.
class SelectionGuard {
public:
    SelectionGuard(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~SelectionGuard()
    {
        if (m_old != nullptr && m_old != HGDI_ERROR)
            SelectObject(m_dc, m_old);
    }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

class MemoryDc {
public:
    explicit MemoryDc(HDC compatibleWith) : m_dc(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDc()
    {
        if (m_dc != nullptr)
            DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

// A window's client DC (GetDC), or with whole = true its window DC (GetWindowDC); a null
// window with whole = true is the screen.
class WindowDc {
public:
    WindowDc(HWND window, bool whole) : m_window(window), m_dc(whole ? GetWindowDC(window) : GetDC(window)) {}
    ~WindowDc()
    {
        if (m_dc != nullptr)
            ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

} // namespace bench
