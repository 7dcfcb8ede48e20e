// Run-time binding to the desktop synchronisation link's RAPI.DLL. The program does not link
// against it, so it starts and shows its window where the library is missing; the absence
// shows only as the failing results of the wrappers.
#pragma once

#include <windows.h>

#include "ResourceGuards.h"
#include "rapi.h"

class CRapiLibrary {
public:
    CRapiLibrary();

    // Each wrapper looks its entry up on every call and passes arguments and result through.
    // A missing library or entry gives E_NOTIMPL here and E_NOINTERFACE from the other two.
    HRESULT CeRapiInitEx(RAPIINIT* pRapiInit);
    HRESULT CeRapiUninit();
    HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                         BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved);

    // The loaded RAPI.DLL; null when it could not be loaded. Fixed for the object's life.
    HMODULE Module() const { return m_module.Get(); }

private:
    CModule m_module;
};
