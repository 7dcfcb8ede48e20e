#include "Connection.h"

#include "CommandWord.h"
#include "Protocol.h"

namespace {

LinkOpening Failed(LinkOpenResult result)
{
    const LinkOpening opening = {result, nullptr};
    return opening;
}

} // namespace

LinkOpening OpenLink(const RapiCalls& rapi)
{
    RAPIINIT init = {};
    init.cbSize = sizeof(RAPIINIT);
    init.heRapiInit = nullptr;
    init.hrRapiInit = 0;
    if (FAILED(rapi.initEx(&rapi, &init)))
        return Failed(LINK_RAPI_FAILED);
    if (::WaitForSingleObject(init.heRapiInit, LINK_WAIT_MS) != WAIT_OBJECT_0)
        return Failed(LINK_NOT_UP);

    DWORD cbOut = 0;
    BYTE* pOut = nullptr;
    IRAPIStream* stream = nullptr;
    // A failed invocation may leave anything in stream, so it is not used. A successful one
    // that hands back no stream has opened nothing, and fails the same way.
    if (FAILED(rapi.invoke(&rapi, L"Pellisard.dll", L"Orvenlink", 0, nullptr, &cbOut, &pOut, &stream, 0)) ||
        stream == nullptr)
        return Failed(LINK_INVOKE_FAILED);
    const LinkOpening opening = {LINK_OPENED, stream};
    return opening;
}

void CloseLink(IRAPIStream* stream, const RapiCalls& rapi)
{
    // The device leaves its command loop on this word; a failed write changes nothing here.
    WriteCommand(stream, CMD_CLOSE);
    stream->Release();
    rapi.uninit(&rapi);
}
