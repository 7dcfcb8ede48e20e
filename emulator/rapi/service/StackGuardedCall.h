// Calls a library's export as a stream-mode extension function without trusting that it is
// one. The service calls whatever export a desktop names; one of another signature pops more
// or fewer bytes than the five arguments, which would unbalance the service's own stack.
#pragma once

#include <windows.h>

#include "rapi.h"

// Calls entry with the five arguments and puts the stack pointer back where it was, whatever
// the callee popped. *stackSkew is the bytes the callee popped beyond the 20 of the
// extension signature (negative for fewer): 0 for a true extension function. A callee that
// faults still faults: that is a defect of the library to see, not to hide.
HRESULT CallWithStackGuard(PFN_RapiStreamExtension entry, DWORD cbInput, BYTE* input, DWORD* pcbOutput,
                           BYTE** ppOutput, IRAPIStream* stream, int* stackSkew);
