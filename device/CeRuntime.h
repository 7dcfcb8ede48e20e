// The DLL's own runtime support when it is built here (CeRuntime.cpp): the loader's entry point
// and the run-time ABI helpers that clang's code calls.
#pragma once

#include <windows.h>

extern "C" {

BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

void __aeabi_memcpy(void* dest, const void* src, size_t n);
void __aeabi_memcpy4(void* dest, const void* src, size_t n);
void __aeabi_memcpy8(void* dest, const void* src, size_t n);
void __aeabi_memclr(void* dest, size_t n);
void __aeabi_memclr4(void* dest, size_t n);
void __aeabi_memclr8(void* dest, size_t n);
}
