// Owners for device contexts, selections, GDI objects, kernel handles, loaded libraries and
// LocalAlloc blocks, so that every path out of a function gives them back. Shared by both
// deliverables, hence C++03.
//
// Each owner makes its calls through a Calls object that it keeps a copy of. CSystemCalls
// makes the plain system calls; the device library passes its own, which call through the
// platform table its connection was given, so that tests can make each call fail. A Calls
// class needs only the functions of the owners it is used with.
#pragma once

#include <windows.h>

struct CSystemCalls {
    static HDC GetWindowDC(HWND window) { return ::GetWindowDC(window); }
    static HDC GetDC(HWND window) { return ::GetDC(window); }
    static int ReleaseDC(HWND window, HDC dc) { return ::ReleaseDC(window, dc); }
    static HDC CreateCompatibleDC(HDC dc) { return ::CreateCompatibleDC(dc); }
    static BOOL DeleteDC(HDC dc) { return ::DeleteDC(dc); }
    static HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return ::SelectObject(dc, object); }
    static BOOL DeleteObject(HGDIOBJ object) { return ::DeleteObject(object); }
    static BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
    static BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(module); }
    static HLOCAL LocalFree(HLOCAL block) { return ::LocalFree(block); }
    static HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset)
    {
        return ::CreateDIBSection(dc, info, usage, bits, section, offset);
    }
    static int GetObjectW(HGDIOBJ object, int size, void* info) { return ::GetObjectW(object, size, info); }
    // GDI may queue drawing; CE's draws at once and has no such call.
    static BOOL GdiFlush()
    {
#ifdef _WIN32_WCE
        return TRUE;
#else
        return ::GdiFlush();
#endif
    }
};

// The device context of a window (of the whole screen when the window is NULL), from
// GetWindowDC; released at the latest on destruction.
template <class Calls>
class CWindowDCT {
public:
    explicit CWindowDCT(HWND window, const Calls& calls = Calls())
        : m_calls(calls), m_hWnd(window), m_hDC(m_calls.GetWindowDC(window))
    {
    }
    ~CWindowDCT() { Release(); }

    HDC Get() const { return m_hDC; }
    // Gives the context back early, when the window need not be held any longer.
    void Release()
    {
        if (m_hDC != NULL) {
            m_calls.ReleaseDC(m_hWnd, m_hDC);
            m_hDC = NULL;
        }
    }

protected:
    CWindowDCT(HWND window, HDC dc, const Calls& calls) : m_calls(calls), m_hWnd(window), m_hDC(dc) {}

private:
    CWindowDCT(const CWindowDCT&);
    CWindowDCT& operator=(const CWindowDCT&);

    Calls m_calls;
    HWND m_hWnd;
    HDC m_hDC;
};

// The context of a window's client area, from GetDC; given back as a window's context is.
template <class Calls>
class CClientDCT : public CWindowDCT<Calls> {
public:
    explicit CClientDCT(HWND window, const Calls& calls = Calls())
        : CWindowDCT<Calls>(window, calls.GetDC(window), calls)
    {
    }
};

// A memory device context compatible with another, deleted on destruction.
template <class Calls>
class CMemoryDCT {
public:
    explicit CMemoryDCT(HDC compatibleWith, const Calls& calls = Calls())
        : m_calls(calls), m_hDC(m_calls.CreateCompatibleDC(compatibleWith))
    {
    }
    ~CMemoryDCT()
    {
        if (m_hDC != NULL)
            m_calls.DeleteDC(m_hDC);
    }

    HDC Get() const { return m_hDC; }

private:
    CMemoryDCT(const CMemoryDCT&);
    CMemoryDCT& operator=(const CMemoryDCT&);

    Calls m_calls;
    HDC m_hDC;
};

// Selects an object into a device context and puts the previous one back on destruction, so
// the context is deleted with its original object and the selected one is free again.
template <class Calls>
class CSelectionT {
public:
    CSelectionT(HDC dc, HGDIOBJ object, const Calls& calls = Calls())
        : m_calls(calls), m_hDC(dc), m_hOld(m_calls.SelectObject(dc, object))
    {
    }
    ~CSelectionT()
    {
        if (Selected())
            m_calls.SelectObject(m_hDC, m_hOld);
    }

    bool Selected() const { return m_hOld != NULL && m_hOld != HGDI_ERROR; }

private:
    CSelectionT(const CSelectionT&);
    CSelectionT& operator=(const CSelectionT&);

    Calls m_calls;
    HDC m_hDC;
    HGDIOBJ m_hOld;
};

// An owned GDI object (bitmap, brush, pen, font), deleted on destruction unless detached.
// It must not be selected into a context by then.
template <class Handle, class Calls>
class CGdiObjectT {
public:
    explicit CGdiObjectT(Handle object = NULL, const Calls& calls = Calls()) : m_calls(calls), m_hObject(object) {}
    ~CGdiObjectT() { Reset(); }

    Handle Get() const { return m_hObject; }
    // Deletes the object held and takes another (or none).
    void Reset(Handle object = NULL)
    {
        if (m_hObject != NULL && m_hObject != object)
            m_calls.DeleteObject(m_hObject);
        m_hObject = object;
    }
    // Hands the object to a new owner (for example the clipboard).
    Handle Detach()
    {
        Handle object = m_hObject;
        m_hObject = NULL;
        return object;
    }

private:
    CGdiObjectT(const CGdiObjectT&);
    CGdiObjectT& operator=(const CGdiObjectT&);

    Calls m_calls;
    Handle m_hObject;
};

// An owned kernel handle, closed on destruction. Both NULL and INVALID_HANDLE_VALUE mean none.
template <class Calls>
class CHandleT {
public:
    explicit CHandleT(HANDLE handle, const Calls& calls = Calls()) : m_calls(calls), m_hHandle(handle) {}
    ~CHandleT()
    {
        if (m_hHandle != NULL && m_hHandle != INVALID_HANDLE_VALUE)
            m_calls.CloseHandle(m_hHandle);
    }

    HANDLE Get() const { return m_hHandle; }

private:
    CHandleT(const CHandleT&);
    CHandleT& operator=(const CHandleT&);

    Calls m_calls;
    HANDLE m_hHandle;
};

// A loaded library, freed on destruction.
template <class Calls>
class CModuleT {
public:
    explicit CModuleT(HMODULE module, const Calls& calls = Calls()) : m_calls(calls), m_hModule(module) {}
    ~CModuleT()
    {
        if (m_hModule != NULL)
            m_calls.FreeLibrary(m_hModule);
    }

    HMODULE Get() const { return m_hModule; }

private:
    CModuleT(const CModuleT&);
    CModuleT& operator=(const CModuleT&);

    Calls m_calls;
    HMODULE m_hModule;
};

// A block from LocalAlloc, freed on destruction unless handed on to whoever frees it then.
template <class Calls>
class CLocalMemoryT {
public:
    explicit CLocalMemoryT(void* block = NULL, const Calls& calls = Calls()) : m_calls(calls), m_pBlock(block) {}
    ~CLocalMemoryT() { Reset(); }

    void* Get() const { return m_pBlock; }
    // Frees the block held and takes another (or none).
    void Reset(void* block = NULL)
    {
        if (m_pBlock != NULL && m_pBlock != block)
            m_calls.LocalFree(m_pBlock);
        m_pBlock = block;
    }
    void* Detach()
    {
        void* block = m_pBlock;
        m_pBlock = NULL;
        return block;
    }

private:
    CLocalMemoryT(const CLocalMemoryT&);
    CLocalMemoryT& operator=(const CLocalMemoryT&);

    Calls m_calls;
    void* m_pBlock;
};

// The plain owners, for code outside the device library's seam.
typedef CWindowDCT<CSystemCalls> CWindowDC;
typedef CClientDCT<CSystemCalls> CClientDC;
typedef CMemoryDCT<CSystemCalls> CMemoryDC;
typedef CSelectionT<CSystemCalls> CSelection;
typedef CGdiObjectT<HGDIOBJ, CSystemCalls> CGdiObject;
typedef CGdiObjectT<HBITMAP, CSystemCalls> CBitmapObject;
typedef CGdiObjectT<HFONT, CSystemCalls> CFontObject;
typedef CGdiObjectT<HPEN, CSystemCalls> CPenObject;
typedef CGdiObjectT<HBRUSH, CSystemCalls> CBrushObject;
typedef CHandleT<CSystemCalls> CHandle;
typedef CModuleT<CSystemCalls> CModule;
typedef CLocalMemoryT<CSystemCalls> CLocalMemory;
