#include "ExactWrite.h"

HRESULT WriteExact(IRAPIStream* stream, const void* data, ULONG cb)
{
    ULONG written = 0;
    const HRESULT hr = stream->Write(data, cb, &written);
    if (SUCCEEDED(hr) && written != cb)
        return E_FAIL;
    return hr;
}
