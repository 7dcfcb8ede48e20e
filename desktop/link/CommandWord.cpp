/*
 * Sends one command word and turns a short write into a failure.
 */
#include "CommandWord.h"

HRESULT WriteCommand(IRAPIStream* stream, uint32_t command)
{
    ULONG written = 0;
    const HRESULT hr = stream->Write(&command, sizeof(command), &written);
    if (SUCCEEDED(hr) && written != sizeof(command))
        return E_FAIL;
    return hr;
}
