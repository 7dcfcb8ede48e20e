/*
 * Each wrapper asks Entry for its export by name and calls through the pointer it gets, or returns
 * a fixed error when that pointer is null.
 */
#include "RapiLibrary.h"

namespace {

template <class Fn>
Fn Entry(HMODULE module, const char* name)
{
    // A library that did not load ends here as null, so the wrappers need just one test for both
    // kinds of absence.
    if (module == nullptr)
        return nullptr;
    // Nothing checks the cast: Fn must match the export's parameters and calling convention
    // exactly, or the call corrupts the stack.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace

CRapiLibrary::CRapiLibrary() : m_module(::LoadLibraryW(L"RAPI.DLL"))
{
}

HRESULT CRapiLibrary::CeRapiInitEx(RAPIINIT* pRapiInit)
{
    const auto fn = Entry<PFN_CeRapiInitEx>(m_module.Get(), "CeRapiInitEx");
    return fn ? fn(pRapiInit) : E_NOTIMPL;
}

HRESULT CRapiLibrary::CeRapiUninit()
{
    const auto fn = Entry<PFN_CeRapiUninit>(m_module.Get(), "CeRapiUninit");
    return fn ? fn() : E_NOINTERFACE;
}

HRESULT CRapiLibrary::CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput,
                                   DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved)
{
    const auto fn = Entry<PFN_CeRapiInvoke>(m_module.Get(), "CeRapiInvoke");
    return fn ? fn(pDllPath, pFunctionName, cbInput, pInput, pcbOutput, ppOutput, ppIRAPIStream, dwReserved)
              : E_NOINTERFACE;
}
