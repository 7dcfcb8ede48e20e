// Small owners for the device contexts and the selection that one screen capture uses, so
// that every path out of the capture gives them back. They call through the platform table.
#pragma once

#include <windows.h>

#include "DevicePlatform.h"

// The whole screen's device context (GetWindowDC of no window), released at the latest on
// destruction.
class CScreenDC {
public:
    CScreenDC() : m_hDC(ActivePlatform().getWindowDC(nullptr)) {}
    ~CScreenDC() { Release(); }
    CScreenDC(const CScreenDC&) = delete;
    CScreenDC& operator=(const CScreenDC&) = delete;

    HDC Get() const { return m_hDC; }
    void Release()
    {
        if (m_hDC != nullptr) {
            ActivePlatform().releaseDC(nullptr, m_hDC);
            m_hDC = nullptr;
        }
    }

private:
    HDC m_hDC;
};

// A memory device context compatible with another, deleted on destruction.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith) : m_hDC(ActivePlatform().createCompatibleDC(compatibleWith)) {}
    ~CMemoryDC()
    {
        if (m_hDC != nullptr)
            ActivePlatform().deleteDC(m_hDC);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    HDC Get() const { return m_hDC; }

private:
    HDC m_hDC;
};

// Selects an object into a device context and puts the previous one back on destruction, so
// the context is deleted with its original object and the bitmap is free again.
class CSelection {
public:
    CSelection(HDC dc, HGDIOBJ object) : m_hDC(dc), m_hOld(ActivePlatform().selectObject(dc, object)) {}
    ~CSelection()
    {
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR)
            ActivePlatform().selectObject(m_hDC, m_hOld);
    }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    bool Selected() const { return m_hOld != nullptr && m_hOld != HGDI_ERROR; }

private:
    HDC m_hDC;
    HGDIOBJ m_hOld;
};
