// Small owners for GDI resources, so that every path of a drawing operation gives back what
// it took: the memory context is deleted and the original object is back in it first.
#pragma once

#include <windows.h>

// A memory device context compatible with another one; deleted with the guard.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC hdcCompatible) : m_hDC(::CreateCompatibleDC(hdcCompatible)) {}
    ~CMemoryDC()
    {
        if (m_hDC != nullptr)
            ::DeleteDC(m_hDC);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    operator HDC() const { return m_hDC; }

    HDC m_hDC;
};

// Selects an object into a context and selects the previous one back with the guard's end.
class CSelectObject {
public:
    CSelectObject(HDC hdc, HGDIOBJ hObject) : m_hDC(hdc), m_hOld(hdc ? ::SelectObject(hdc, hObject) : nullptr) {}
    ~CSelectObject()
    {
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR)
            ::SelectObject(m_hDC, m_hOld);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

    bool Selected() const { return m_hOld != nullptr && m_hOld != HGDI_ERROR; }

private:
    HDC m_hDC;
    HGDIOBJ m_hOld;
};
