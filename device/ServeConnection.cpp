// One invocation of the stream-mode export, whatever the platform table: the export passes the
// system's, tests their own.
#include "ScreenServer.h"

HRESULT ServeConnection(BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream* pStream,
                        const DevicePlatform& os)
{
    {
        CScreenServer server(pStream, os);
        server.CommandLoop();
    } // the server's buffers and capture bitmap are gone before the stream is released

    if (ppOutput != NULL)
        *ppOutput = NULL;
    if (pcbOutput != NULL)
        *pcbOutput = 0;
    os.localFree(&os, pInput);
    pStream->Release();
    return S_OK;
}
