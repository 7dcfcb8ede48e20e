// The 28-byte input records the viewer sends, in their wire form, and the CMD_INPUT command
// that carries one to the device. The view decides what a record says; this is how it goes.
#pragma once

#include <windows.h>

#include "Protocol.h"
#include "rapi.h"

// The four flag words of the viewer's mouse records. A drag press is a move that also presses:
// the first move of a drag that began outside the view.
const DWORD MOUSE_PRESS = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_LEFTDOWN;                        // 0x8002
const DWORD MOUSE_RELEASE = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_LEFTUP;                        // 0x8004
const DWORD MOUSE_DRAG = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_MOVE;                             // 0x8001
const DWORD MOUSE_DRAG_PRESS = WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_MOVE | WIRE_MOUSE_LEFTDOWN; // 0x8003

// The mouse record for frame pixel (x, y) of a frame frameWidth x frameHeight pixels (both
// above 0), normalised to the device's 0-65535 span. A pixel outside the frame gives a value
// outside that span, sent as it is. Every byte not named is 0.
WireInputRecord MouseRecord(LONG x, LONG y, LONG frameWidth, LONG frameHeight, DWORD flags);

// The key record for virtualKey, down or up. Every byte not named is 0, the union's unused
// tail too.
WireInputRecord KeyRecord(WORD virtualKey, bool up);

// One input event on stream (null: no connection): CMD_INPUT, then, only when that went out
// whole, the 28 bytes of record, each one Write under WriteExact's rule. Returns E_FAIL with
// no stream (nothing written), the command word's result when it failed or came short (the
// record is not written), otherwise the record write's result.
HRESULT WriteInput(IRAPIStream* stream, const WireInputRecord& record);
