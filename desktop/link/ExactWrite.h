// The one rule for every write the viewer makes on the remote stream: a write counts only
// when it succeeded and took every byte.
#pragma once

#include <windows.h>

#include "rapi.h"

// One Write of cb bytes. Returns the write's error when it fails (whatever count it reports),
// E_FAIL when it succeeded but reports other than cb bytes written, and the write's own
// success code otherwise. The error is kept rather than folded into E_FAIL, so a caller that
// passes it on (the frame fetch) reports what the stream said.
HRESULT WriteExact(IRAPIStream* stream, const void* data, ULONG cb);
