// One frame request on the remote stream, apart from any window: CMD_SCREEN out, the reply
// header and the zlib block in, the block inflated into the frame buffer and checked. The
// caller decides what to show and whether to poll on from what comes back.
#pragma once

#include <windows.h>

#include "GrowBuffer.h"
#include "rapi.h"

struct FrameExchange {
    HRESULT hr;       // the fetch's result (below)
    bool keepPolling; // false once the reply could not be taken at all
    DWORD cbPayload;  // decoded bytes of a frame to show at the start of the frame buffer; 0: none
};

// The exchange on stream (null: no connection), in this order: one 4-byte Write of
// CMD_SCREEN; three 4-byte Reads of dwTag, cbCompressed and cbPayload (their counts are not
// checked); the two buffers grown to exactly the announced sizes; one Read of exactly
// cbCompressed bytes into compressed, unless that is 0; the block inflated into frame with its
// whole capacity as room. Returns
// - {E_FAIL, poll on, 0} with no stream; {the write's error or E_FAIL, poll on, 0} when the
//   request failed or went out short (WriteCommand); nothing is read then;
// - {a header read's error, stop, 0} at once when one fails;
// - {E_FAIL, stop, 0} when dwTag is not CMD_SCREEN, read before the sizes; the rest of the
//   reply stays unread;
// - {E_OUTOFMEMORY, stop, 0} when the sizes exceed the largest frame (ReplySizesFit), before
//   anything is allocated, or when a buffer cannot grow (it is then empty);
// - {the last read's result, poll on, 0} when the frame is dropped: cbCompressed 0, the block
//   read failed (its error) or came short, or it does not inflate to a frame the viewer takes
//   (DecompressPayload, PayloadImageBytes);
// - {the block read's success code, poll on, decoded length} for a frame to show.
FrameExchange ExchangeFrame(IRAPIStream* stream, CGrowBuffer& compressed, CGrowBuffer& frame);
