// RapiTestExtensions.dll: a stream-mode extension for exercising the RAPI stand-ins without the
// device library. Echo first sends back its input (a length word and the bytes), then echoes
// length-prefixed messages until a zero length or the end of the stream. It hands back an
// output buffer, which the service must free.
#include <windows.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "rapi.h"

namespace {

bool WriteAll(IRAPIStream* s, const void* data, ULONG cb)
{
    ULONG done = 0;
    return SUCCEEDED(s->Write(data, cb, &done)) && done == cb;
}

bool ReadAll(IRAPIStream* s, void* data, ULONG cb)
{
    ULONG done = 0;
    return SUCCEEDED(s->Read(data, cb, &done)) && done == cb;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE Echo(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                       IRAPIStream* pStream)
{
    const uint32_t length = cbInput;
    if (WriteAll(pStream, &length, 4) && (cbInput == 0 || WriteAll(pStream, pInput, cbInput))) {
        std::vector<uint8_t> message;
        for (;;) {
            uint32_t n = 0;
            if (!ReadAll(pStream, &n, 4) || n == 0)
                break;
            message.resize(n);
            if (!ReadAll(pStream, message.data(), n) || !WriteAll(pStream, message.data(), n))
                break;
        }
    }
    LocalFree(pInput);
    *ppOutput = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 64));
    *pcbOutput = *ppOutput != nullptr ? 64 : 0;
    pStream->Release();
    return S_OK;
}

static_assert(std::is_same_v<decltype(&Echo), PFN_RapiStreamExtension>, "extension signature");
