// Redirects one function that a loaded module imports, by rewriting its import address table
// entry: how the stand-in service adapts a device library to the emulated handheld without a
// line of that library's sources knowing.
#pragma once

#include <windows.h>

// Points the module's import of dllName!functionName (both matched as the import table spells
// them, the DLL name without regard to case) at replacement. Returns the entry's previous
// value, or nullptr when the module does not import that function by name.
void* PatchImport(HMODULE module, const char* dllName, const char* functionName, void* replacement);
