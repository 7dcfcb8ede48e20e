// What Pellisard.dll needs on the handheld beyond coredll, when it is built here (with clang's
// ARM back end, which assumes the ARM run-time ABI's helper library): the loader's entry point
// and the memory helpers the compiler calls for block copies and clears. Built without
// builtins, so that the calls below stay calls to coredll and are not turned back into the
// helpers they implement.
// The tables and one-line functions here are laid out by hand.
// clang-format off
#include "CeRuntime.h"

#include <string.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The DLL has no global constructors to run (it has no global state), so the entry point only
// hands over to DllMain.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved)
{
    return DllMain(static_cast<HINSTANCE>(instance), reason, reserved);
}

// The run-time ABI's names for block copies and clears, the only helpers the DLL's code calls
// (a new one shows up as an undefined symbol at link time). The 4 and 8 forms only promise
// alignment.
extern "C" {

void __aeabi_memcpy(void* dest, const void* src, size_t n) { memcpy(dest, src, n); }
void __aeabi_memcpy4(void* dest, const void* src, size_t n) { memcpy(dest, src, n); }
void __aeabi_memcpy8(void* dest, const void* src, size_t n) { memcpy(dest, src, n); }
void __aeabi_memclr(void* dest, size_t n) { memset(dest, 0, n); }
void __aeabi_memclr4(void* dest, size_t n) { memset(dest, 0, n); }
void __aeabi_memclr8(void* dest, size_t n) { memset(dest, 0, n); }

}
// clang-format on
