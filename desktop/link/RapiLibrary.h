// Run-time binding to the desktop synchronisation link's RAPI.DLL. The program does not link
// against it, so it starts and shows its window where the library is missing; the absence
// shows only as the failing results of the wrappers. The binding is the link's table of
// remote API calls (RapiCalls), each entry going to the wrapper of the same name.
#pragma once

#include <windows.h>

#include "RapiCalls.h"
#include "ResourceGuards.h"
#include "rapi.h"

class CRapiLibrary : public RapiCalls {
public:
    CRapiLibrary();
    CRapiLibrary(const CRapiLibrary&) = delete;
    CRapiLibrary& operator=(const CRapiLibrary&) = delete;

    // Each wrapper looks its entry up on every call and passes arguments and result through.
    // A missing library or entry gives E_NOTIMPL here and E_NOINTERFACE from the other two.
    HRESULT CeRapiInitEx(RAPIINIT* pRapiInit) const;
    HRESULT CeRapiUninit() const;
    HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                         BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved) const;

    // The loaded RAPI.DLL; null when it could not be loaded. Fixed for the object's life.
    HMODULE Module() const { return m_module.Get(); }

private:
    CModule m_module;
};
