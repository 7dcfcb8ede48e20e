// Answering CMD_INPUT: one 28-byte input record from the stream, played into the input queue
// exactly as received.
#include "Protocol.h"
#include "ScreenServer.h"

QV_COMPILE_CHECK(sizeof(INPUT) == INPUT_RECORD_SIZE, the_wire_record_is_this_builds_own_INPUT);

HRESULT CScreenServer::InjectInput()
{
    INPUT record = {};
    ULONG done = 0;
    const HRESULT hr = m_pStream->Read(&record, INPUT_RECORD_SIZE, &done);
    if (FAILED(hr))
        return hr;
    if (done != INPUT_RECORD_SIZE)
        return E_FAIL;
    // The number of events inserted is not looked at: a refused record is dropped silently.
    m_os.sendInput(&m_os, 1, &record, INPUT_RECORD_SIZE);
    return S_OK;
}
