// A broken InjectInput that the ARM tests build into a variant of Pellisard.dll to show that
// the alignment count catches it: the record is received one byte into a buffer and its type
// read there, in place, at an odd address. An ARMv4 or ARMv5 core rotates such a word and
// Windows CE takes an alignment fault; qemu reads it as x86 would, so every frame and record
// still comes out right. -Wcast-align refuses this source in the real build.
#include "Protocol.h"
#include "ScreenServer.h"

HRESULT CScreenServer::InjectInput()
{
    union {
        DWORD aligned;
        BYTE bytes[4 + INPUT_RECORD_SIZE];
    } received;
    ULONG done = 0;
    const HRESULT hr = m_pStream->Read(received.bytes + 1, INPUT_RECORD_SIZE, &done);
    if (FAILED(hr))
        return hr;
    if (done != INPUT_RECORD_SIZE)
        return E_FAIL;
    INPUT* record = reinterpret_cast<INPUT*>(received.bytes + 1);
    // The planted read: the record's type, in place. Volatile, so that it stays one word load
    // at the odd address; no record of the tests has this type, so every other check passes.
    const volatile DWORD* type = &record->type;
    if (*type == 0xFFFFFFFFu)
        return E_FAIL;
    m_os.sendInput(&m_os, 1, record, INPUT_RECORD_SIZE);
    return S_OK;
}
