#include "StackGuardedCall.h"

// The i686 thunk, cdecl:
//   HRESULT QvGuardedCall(entry, cbInput, input, pcbOutput, ppOutput, stream, int* skew)
// It keeps its frame in EBP and the callee-saved registers, which even a function of another
// signature preserves, and finds the stack pointer after the call against the frame.
extern "C" HRESULT QvGuardedCall(PFN_RapiStreamExtension entry, DWORD cbInput, BYTE* input, DWORD* pcbOutput,
                                 BYTE** ppOutput, IRAPIStream* stream, int* skew);

asm(".text\n"
    ".globl _QvGuardedCall\n"
    "_QvGuardedCall:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"     // the stack pointer is now EBP - 12
    "    pushl 28(%ebp)\n" // stream
    "    pushl 24(%ebp)\n" // ppOutput
    "    pushl 20(%ebp)\n" // pcbOutput
    "    pushl 16(%ebp)\n" // input
    "    pushl 12(%ebp)\n" // cbInput
    "    movl  8(%ebp), %ecx\n"
    "    call  *%ecx\n"
    "    leal  -12(%ebp), %ecx\n"
    "    movl  %esp, %edx\n"
    "    subl  %ecx, %edx\n" // bytes popped beyond the 20 of __stdcall
    "    movl  32(%ebp), %ecx\n"
    "    movl  %edx, (%ecx)\n"
    "    leal  -12(%ebp), %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");

HRESULT CallWithStackGuard(PFN_RapiStreamExtension entry, DWORD cbInput, BYTE* input, DWORD* pcbOutput,
                           BYTE** ppOutput, IRAPIStream* stream, int* stackSkew)
{
    int skew = 0;
    const HRESULT hr = QvGuardedCall(entry, cbInput, input, pcbOutput, ppOutput, stream, &skew);
    *stackSkew = skew;
    return hr;
}
