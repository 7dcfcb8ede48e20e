// Opening and closing the one connection to the handheld over RAPI, apart from any window:
// the caller keeps the stream, polls, and tells the user.
#pragma once

#include <windows.h>

#include "RapiCalls.h"
#include "rapi.h"

// How long an open waits for RAPI's link to come up.
const DWORD LINK_WAIT_MS = 5000;

enum LinkOpenResult {
    LINK_OPENED,
    LINK_RAPI_FAILED,   // CeRapiInitEx failed; nothing else was called
    LINK_NOT_UP,        // the link event was not signalled within LINK_WAIT_MS (or the wait failed)
    LINK_INVOKE_FAILED, // CeRapiInvoke failed, or succeeded without giving a stream
};

struct LinkOpening {
    LinkOpenResult result;
    IRAPIStream* stream; // LINK_OPENED: the stream, with one reference for the caller; else null
};

// Starts RAPI (a RAPIINIT of 12 bytes, no event, result 0), waits up to LINK_WAIT_MS on the
// event it gives, then invokes Orvenlink of Pellisard.dll in stream mode with no input. RAPI
// is left started when the link does not come up or the invocation fails; the next open
// starts it again. The init block's result word is never read.
LinkOpening OpenLink(const RapiCalls& rapi);

// Ends an open connection: writes CMD_CLOSE, whatever that gives, releases the caller's
// reference to stream, then stops RAPI, ignoring its result.
void CloseLink(IRAPIStream* stream, const RapiCalls& rapi);
