// The one way the viewer writes a command word (CMD_SCREEN, CMD_INPUT, CMD_CLOSE) on the
// remote stream, as the device writes its reply words.
#pragma once

#include <windows.h>

#include <cstdint>

#include "rapi.h"

// One Write of the 4-byte word, under WriteExact's rule. Callers that ignore the result (the
// close) lose nothing: the word either went out or the stream is gone.
HRESULT WriteCommand(IRAPIStream* stream, uint32_t command);
