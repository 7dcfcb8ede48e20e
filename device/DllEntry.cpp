// Entry points of Pellisard.dll: the loader's entry routine and the one stream-mode export
// that the handheld's RAPI service calls for each connection.
#include <windows.h>

#include "ScreenServer.h"
#include "rapi.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE Orvenlink(DWORD /* cbInput */, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                            IRAPIStream* pStream)
{
    return ServeConnection(pInput, pcbOutput, ppOutput, pStream, SystemPlatform());
}

// The RAPI service calls the export through exactly this type: this does not compile if the
// signature drifts from it.
inline PFN_RapiStreamExtension OrvenlinkAsTheServiceCallsIt()
{
    return &Orvenlink;
}
