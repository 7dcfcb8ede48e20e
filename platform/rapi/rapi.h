// The handheld's Remote API as this system uses it: the init block, the stream that a
// stream-mode invocation opens, the desktop entry points and the device extension signature.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "CompileCheck.h"

// Stream-mode additions to IStream. The system itself uses only Read, Write and Release.
enum RAPISTREAMFLAG { STREAM_TIMEOUT_READ = 0 };

struct IRAPIStream : public IStream {
    virtual HRESULT STDMETHODCALLTYPE SetRapiStat(RAPISTREAMFLAG flag, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRapiStat(RAPISTREAMFLAG flag, DWORD* value) = 0;
};

// Filled in by CeRapiInitEx: heRapiInit becomes signalled when the link to the handheld is up.
struct RAPIINIT {
    DWORD cbSize;
    HANDLE heRapiInit;
    HRESULT hrRapiInit;
};
QV_COMPILE_CHECK(sizeof(RAPIINIT) == 12, RAPIINIT_is_three_32_bit_fields);

// Desktop entry points of RAPI.DLL, looked up by these names at run time.
typedef HRESULT(STDAPICALLTYPE* PFN_CeRapiInitEx)(RAPIINIT* init);
typedef HRESULT(STDAPICALLTYPE* PFN_CeRapiUninit)();
typedef HRESULT(STDAPICALLTYPE* PFN_CeRapiInvoke)(LPCWSTR dllPath, LPCWSTR functionName, DWORD cbInput, BYTE* pInput,
                                                  DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppStream,
                                                  DWORD reserved);

// A stream-mode extension function in a device library, called by the device's RAPI service.
typedef HRESULT(STDAPICALLTYPE* PFN_RapiStreamExtension)(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                                                         BYTE** ppOutput, IRAPIStream* pStream);
