#include "InputRecord.h"

#include <cstring>

#include "CommandWord.h"
#include "ExactWrite.h"

namespace {

WireInputRecord ZeroRecord(DWORD type)
{
    WireInputRecord record;
    std::memset(&record, 0, sizeof(record));
    record.type = type;
    return record;
}

} // namespace

WireInputRecord MouseRecord(LONG x, LONG y, LONG frameWidth, LONG frameHeight, DWORD flags)
{
    WireInputRecord record = ZeroRecord(WIRE_INPUT_MOUSE);
    record.mi.dx = NormaliseCoordinate(x, frameWidth);
    record.mi.dy = NormaliseCoordinate(y, frameHeight);
    record.mi.dwFlags = flags;
    return record;
}

WireInputRecord KeyRecord(WORD virtualKey, bool up)
{
    WireInputRecord record = ZeroRecord(WIRE_INPUT_KEYBOARD);
    record.ki.wVk = virtualKey;
    record.ki.dwFlags = up ? WIRE_KEY_UP : 0;
    return record;
}

HRESULT WriteInput(IRAPIStream* stream, const WireInputRecord& record)
{
    if (stream == nullptr)
        return E_FAIL;
    const HRESULT hr = WriteCommand(stream, CMD_INPUT);
    if (FAILED(hr))
        return hr;
    return WriteExact(stream, &record, INPUT_RECORD_SIZE);
}
