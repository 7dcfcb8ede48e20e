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
    {
        CScreenServer server(pStream);
        server.CommandLoop();
    } // the server's buffers and capture bitmap are gone before the stream is released

    if (ppOutput != NULL)
        *ppOutput = NULL;
    if (pcbOutput != NULL)
        *pcbOutput = 0;
    LocalFree(pInput);
    pStream->Release();
    return S_OK;
}

// The RAPI service calls the export through exactly this type: this does not compile if the
// signature drifts from it.
inline PFN_RapiStreamExtension OrvenlinkAsTheServiceCallsIt() { return &Orvenlink; }
